/* Prototypes of the common C library functions, for the ELF targets and
   MinGW programs. Written from the C standard's function descriptions.

   Format: a line ending in ":" opens a module section; declarations before
   a section's first typedef are not read. A struct header comment gives its
   size and id, each member comment its size and bit offset. */
libc:
typedef unsigned int size_t;
typedef int ssize_t;
typedef long time_t;
/* One word on every target here: a pointer, or a structure of one
   pointer, or (x86-64) an array that is passed as its address. */
typedef char *va_list;
typedef struct _IO_FILE /* id 1 */ FILE;
struct tm { /* size 36 id 2 */
    int tm_sec;   /* size 32, offset 0 */
    int tm_min;   /* size 32, offset 32 */
    int tm_hour;  /* size 32, offset 64 */
    int tm_mday;  /* size 32, offset 96 */
    int tm_mon;   /* size 32, offset 128 */
    int tm_year;  /* size 32, offset 160 */
    int tm_wday;  /* size 32, offset 192 */
    int tm_yday;  /* size 32, offset 224 */
    int tm_isdst; /* size 32, offset 256 */
};
#pragma cconv _cdecl

/* stdio */
int printf(const char *format, ...);
int fprintf(FILE *stream, const char *format, ...);
int sprintf(char *str, const char *format, ...);
int snprintf(char *str, size_t size, const char *format, ...);
int vprintf(const char *format, va_list ap);
int vfprintf(FILE *stream, const char *format, va_list ap);
int vsprintf(char *str, const char *format, va_list ap);
int vsnprintf(char *str, size_t size, const char *format, va_list ap);
int scanf(const char *format, ...);
int sscanf(const char *str, const char *format, ...);
int puts(const char *s);
int putchar(int c);
int getchar(void);
int fputs(const char *s, FILE *stream);
int fputc(int c, FILE *stream);
int fgetc(FILE *stream);
char *fgets(char *s, int size, FILE *stream);
FILE *fopen(const char *path, const char *mode);
int fclose(FILE *stream);
size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream);
size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *stream);
int fseek(FILE *stream, long offset, int whence);
long ftell(FILE *stream);
int fflush(FILE *stream);
void perror(const char *s);

/* string */
size_t strlen(const char *s);
char *strcpy(char *dest, const char *src);
char *stpcpy(char *dest, const char *src);
char *strncpy(char *dest, const char *src, size_t n);
char *strcat(char *dest, const char *src);
int strcmp(const char *s1, const char *s2);
int strncmp(const char *s1, const char *s2, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *haystack, const char *needle);
char *strdup(const char *s);
void *memcpy(void *dest, const void *src, size_t n);
void *memmove(void *dest, const void *src, size_t n);
void *memset(void *s, int c, size_t n);
int memcmp(const void *s1, const void *s2, size_t n);

/* ctype */
int isalnum(int c);
int isalpha(int c);
int iscntrl(int c);
int isdigit(int c);
int isgraph(int c);
int islower(int c);
int isprint(int c);
int ispunct(int c);
int isspace(int c);
int isupper(int c);
int isxdigit(int c);
int tolower(int c);
int toupper(int c);

/* stdlib */
void *malloc(size_t size);
void *calloc(size_t nmemb, size_t size);
void *realloc(void *ptr, size_t size);
void free(void *ptr);
void exit(int status);
void abort(void);
void __stack_chk_fail(void);
void __stack_chk_fail_local(void);
int atexit(void (*function)(void));
int atoi(const char *nptr);
long atol(const char *nptr);
double atof(const char *nptr);
long strtol(const char *nptr, char **endptr, int base);
unsigned long strtoul(const char *nptr, char **endptr, int base);
int abs(int j);
long labs(long j);
int rand(void);
void srand(unsigned int seed);
char *getenv(const char *name);
int system(const char *command);
void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));

/* time */
time_t time(time_t *tloc);
struct tm /* id 2 */ *localtime(const time_t *timep);
size_t strftime(char *s, size_t max, const char *format, const struct tm /* id 2 */ *tm);

/* unistd */
ssize_t read(int fd, void *buf, size_t count);
ssize_t write(int fd, const void *buf, size_t count);
int close(int fd);

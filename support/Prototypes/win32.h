/* Prototypes of common Windows API functions (kernel32, user32) and of the
   C run-time library msvcrt, for PE programs. Written from the public
   Windows API and C library documentation.

   Sections are read from the last one to the first, so the section that
   declares the Windows base types (kernel32) comes after user32, which
   uses them. Each section begins with a typedef: what comes before a
   section's first typedef is not read. */
user32:
typedef HANDLE HWND;
typedef struct tagRECT { /* size 16 id 1 */
    LONG left;   /* size 32, offset 0 */
    LONG top;    /* size 32, offset 32 */
    LONG right;  /* size 32, offset 64 */
    LONG bottom; /* size 32, offset 96 */
} RECT;
typedef RECT *LPRECT;
typedef struct tagPOINT { /* size 8 id 2 */
    LONG x; /* size 32, offset 0 */
    LONG y; /* size 32, offset 32 */
} POINT;
typedef POINT *LPPOINT;
#pragma cconv __stdcall
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
void PostQuitMessage(int nExitCode);
HWND GetDesktopWindow(void);

kernel32:
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef void *HANDLE;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD *LPDWORD;
typedef int (*FARPROC)();
typedef struct _SYSTEMTIME { /* size 16 id 1 */
    WORD wYear;         /* size 16, offset 0 */
    WORD wMonth;        /* size 16, offset 16 */
    WORD wDayOfWeek;    /* size 16, offset 32 */
    WORD wDay;          /* size 16, offset 48 */
    WORD wHour;         /* size 16, offset 64 */
    WORD wMinute;       /* size 16, offset 80 */
    WORD wSecond;       /* size 16, offset 96 */
    WORD wMilliseconds; /* size 16, offset 112 */
} SYSTEMTIME;
typedef SYSTEMTIME *LPSYSTEMTIME;
#pragma cconv __stdcall
DWORD GetTickCount(void);
void ExitProcess(UINT uExitCode);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
void Sleep(DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);
HANDLE GetStdHandle(DWORD nStdHandle);
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPVOID lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPVOID lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPVOID lpOverlapped);
LPSTR GetCommandLineA(void);
HANDLE GetCurrentProcess(void);
DWORD GetCurrentProcessId(void);
DWORD GetCurrentThreadId(void);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
LPVOID VirtualAlloc(LPVOID lpAddress, DWORD dwSize, DWORD flAllocationType, DWORD flProtect);
BOOL VirtualFree(LPVOID lpAddress, DWORD dwSize, DWORD dwFreeType);
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, DWORD dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

msvcrt:
typedef unsigned int size_t;
typedef char *va_list;
typedef struct _iobuf { /* size 32 id 1 */
    char *_ptr;      /* size 32, offset 0 */
    int _cnt;        /* size 32, offset 32 */
    char *_base;     /* size 32, offset 64 */
    int _flag;       /* size 32, offset 96 */
    int _file;       /* size 32, offset 128 */
    int _charbuf;    /* size 32, offset 160 */
    int _bufsiz;     /* size 32, offset 192 */
    char *_tmpfname; /* size 32, offset 224 */
} FILE;
#pragma cconv _cdecl
int printf(const char *format, ...);
int fprintf(FILE *stream, const char *format, ...);
int sprintf(char *str, const char *format, ...);
int snprintf(char *str, size_t size, const char *format, ...);
int vprintf(const char *format, va_list ap);
int vfprintf(FILE *stream, const char *format, va_list ap);
int vsprintf(char *str, const char *format, va_list ap);
int vsnprintf(char *str, size_t size, const char *format, va_list ap);
/* MinGW's own printers, which its stdio.h maps the C names to
   (a COFF object calls them). */
int __mingw_vfprintf(FILE *stream, const char *format, va_list ap);
int __mingw_vsprintf(char *str, const char *format, va_list ap);
int __mingw_vsnprintf(char *str, size_t size, const char *format, va_list ap);
int puts(const char *s);
int putchar(int c);
FILE *fopen(const char *path, const char *mode);
int fclose(FILE *stream);
size_t strlen(const char *s);
char *strcpy(char *dest, const char *src);
int strcmp(const char *s1, const char *s2);
void *memcpy(void *dest, const void *src, size_t n);
void *memset(void *s, int c, size_t n);
void *malloc(size_t size);
void free(void *ptr);
void exit(int status);
int atoi(const char *nptr);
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
void __getmainargs(int *argc, char ***argv, char ***envp, int doWildCard, void *startInfo);
void __set_app_type(int type);

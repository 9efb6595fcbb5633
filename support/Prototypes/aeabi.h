/* Prototypes of the run-time helpers that ARM EABI compilers call for
   floating-point and 64-bit integer arithmetic without a floating-point
   unit (soft-float): a double or a long long goes in a pair of registers
   (r0:r1, r2:r3) and comes back in r0:r1. Written from the ARM run-time
   ABI's function descriptions; only the helpers with one result register
   pair or word are listed.

   Format: a line ending in ":" opens a module section; declarations before
   a section's first typedef are not read. */
aeabi:
typedef unsigned int __aeabi_uint;
#pragma cconv _cdecl

/* double arithmetic */
double __aeabi_dadd(double a, double b);
double __aeabi_dsub(double a, double b);
double __aeabi_drsub(double a, double b);
double __aeabi_dmul(double a, double b);
double __aeabi_ddiv(double a, double b);
double __aeabi_drdiv(double a, double b);
double __aeabi_dneg(double a);
int __aeabi_dcmpeq(double a, double b);
int __aeabi_dcmplt(double a, double b);
int __aeabi_dcmple(double a, double b);
int __aeabi_dcmpge(double a, double b);
int __aeabi_dcmpgt(double a, double b);
int __aeabi_dcmpun(double a, double b);

/* float arithmetic */
float __aeabi_fadd(float a, float b);
float __aeabi_fsub(float a, float b);
float __aeabi_frsub(float a, float b);
float __aeabi_fmul(float a, float b);
float __aeabi_fdiv(float a, float b);
float __aeabi_frdiv(float a, float b);
int __aeabi_fcmpeq(float a, float b);
int __aeabi_fcmplt(float a, float b);
int __aeabi_fcmple(float a, float b);
int __aeabi_fcmpge(float a, float b);
int __aeabi_fcmpgt(float a, float b);
int __aeabi_fcmpun(float a, float b);

/* conversions */
double __aeabi_i2d(int a);
double __aeabi_ui2d(__aeabi_uint a);
double __aeabi_l2d(long long a);
double __aeabi_ul2d(unsigned long long a);
double __aeabi_f2d(float a);
float __aeabi_d2f(double a);
int __aeabi_d2iz(double a);
__aeabi_uint __aeabi_d2uiz(double a);
long long __aeabi_d2lz(double a);
unsigned long long __aeabi_d2ulz(double a);
float __aeabi_i2f(int a);
float __aeabi_ui2f(__aeabi_uint a);
float __aeabi_l2f(long long a);
float __aeabi_ul2f(unsigned long long a);
int __aeabi_f2iz(float a);
__aeabi_uint __aeabi_f2uiz(float a);
long long __aeabi_f2lz(float a);
unsigned long long __aeabi_f2ulz(float a);

/* 64-bit integers and division */
long long __aeabi_lmul(long long a, long long b);
long long __aeabi_llsl(long long a, int n);
long long __aeabi_llsr(long long a, int n);
long long __aeabi_lasr(long long a, int n);
int __aeabi_lcmp(long long a, long long b);
int __aeabi_ulcmp(unsigned long long a, unsigned long long b);
int __aeabi_idiv(int a, int b);
__aeabi_uint __aeabi_uidiv(__aeabi_uint a, __aeabi_uint b);

/* The same helpers under the names of GCC's run-time library (libgcc),
   which a statically linked program's symbol table may give the same
   addresses. */
double __adddf3(double a, double b);
double __subdf3(double a, double b);
double __muldf3(double a, double b);
double __divdf3(double a, double b);
double __negdf2(double a);
float __addsf3(float a, float b);
float __subsf3(float a, float b);
float __mulsf3(float a, float b);
float __divsf3(float a, float b);
float __negsf2(float a);
double __floatsidf(int a);
double __floatunsidf(__aeabi_uint a);
double __floatdidf(long long a);
double __floatundidf(unsigned long long a);
float __floatsisf(int a);
float __floatunsisf(__aeabi_uint a);
float __floatdisf(long long a);
float __floatundisf(unsigned long long a);
double __extendsfdf2(float a);
float __truncdfsf2(double a);
int __fixdfsi(double a);
__aeabi_uint __fixunsdfsi(double a);
long long __fixdfdi(double a);
unsigned long long __fixunsdfdi(double a);
int __fixsfsi(float a);
__aeabi_uint __fixunssfsi(float a);
long long __fixsfdi(float a);
unsigned long long __fixunssfdi(float a);
int __cmpdf2(double a, double b);
int __eqdf2(double a, double b);
int __nedf2(double a, double b);
int __gedf2(double a, double b);
int __ltdf2(double a, double b);
int __ledf2(double a, double b);
int __gtdf2(double a, double b);
int __unorddf2(double a, double b);
int __cmpsf2(float a, float b);
int __eqsf2(float a, float b);
int __nesf2(float a, float b);
int __gesf2(float a, float b);
int __ltsf2(float a, float b);
int __lesf2(float a, float b);
int __gtsf2(float a, float b);
int __unordsf2(float a, float b);
long long __muldi3(long long a, long long b);
long long __ashldi3(long long a, int n);
long long __lshrdi3(long long a, int n);
long long __ashrdi3(long long a, int n);
int __divsi3(int a, int b);
__aeabi_uint __udivsi3(__aeabi_uint a, __aeabi_uint b);
int __modsi3(int a, int b);
__aeabi_uint __umodsi3(__aeabi_uint a, __aeabi_uint b);

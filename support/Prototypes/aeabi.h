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

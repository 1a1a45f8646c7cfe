#include "MisalignedCall.h"

// Below the caller's frame: at least 64 bytes down, then to a 16-byte
// boundary, then `offset` up; the words go there, lowest address first, and
// the call pushes its return address below them. EBP keeps the frame, so
// the stack comes back whether the callee popped its arguments (stdcall) or
// left them (cdecl).
asm(R"(
    .text
    .globl _CallWithStackOffset
    .def _CallWithStackOffset; .scl 2; .type 32; .endef
_CallWithStackOffset:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 16(%ebp), %ecx
    leal 64(,%ecx,4), %eax
    movl %esp, %edi
    subl %eax, %edi
    andl $-16, %edi
    addl 20(%ebp), %edi
    movl %edi, %esp
    movl 12(%ebp), %esi
    cld
    rep movsl
    call *8(%ebp)
    leal -8(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

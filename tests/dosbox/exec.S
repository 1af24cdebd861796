/* uint16_t dos_exec(const char* program, const void* parameter_block):
   loads and runs a program (INT 21h function 4B00h) and gives 0 when it ran,
   or the DOS error code. Arguments come as -mregparm=3 passes them: EAX,
   EDX.

   Some DOS versions return from EXEC with every register but CS:IP changed,
   SS:SP included, so the stack is remembered in the code segment, the only
   one this code can reach then. */

    .code16
    .section .text.dos_exec, "ax", @progbits
    .globl dos_exec
dos_exec:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    movw    %ss, %cs:saved_ss
    movw    %sp, %cs:saved_sp
    movw    %dx, %bx                /* ES:BX: the parameter block (ES = DS) */
    movw    %ax, %dx                /* DS:DX: the program's path */
    movw    $0x4B00, %ax
    int     $0x21
    cli                             /* none of these moves touches CF */
    movw    %cs:saved_ss, %ss
    movw    %cs:saved_sp, %sp
    sti
    jc      1f
    xorw    %ax, %ax
1:
    movzwl  %ax, %eax
    movzwl  %sp, %esp
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl

saved_ss:
    .word   0
saved_sp:
    .word   0

    .section .note.GNU-stack, "", @progbits

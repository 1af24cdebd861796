/* Start-up of a real-mode .COM program built with g++ -m16.

   DOS loads the image at CS:0100 with CS = DS = ES = SS = the program
   segment prefix. The linker script (com.ld) puts the code in that segment
   and the data, .bss and stack in a second one right behind it, so each gets
   its own 64 KB. Here we
     - give back the memory beyond what the image, .bss and stack need (which
       also proves that this much is there: a failed resize means too little),
     - clear .bss in the data segment (DOS leaves whatever was in memory),
     - copy the command tail out of the prefix, which the data segment cannot
       reach,
     - load DS = ES = SS = the data segment, the stack at its top, and enter
       the C++ side with a 32-bit call, as -m16 code expects. */

    .code16
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    cld

    /* Keep only what we use; ES = CS = the program segment prefix. */
    movw    $__memory_paragraphs, %bx
    movb    $0x4A, %ah
    int     $0x21
    jnc     1f
    movw    $0x4C08, %ax            /* 8: insufficient memory */
    int     $0x21
1:
    movw    %cs, %ax
    addw    $__data_paragraph, %ax
    movw    %ax, %es

    xorw    %ax, %ax
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    rep stosb

    movw    $0x81, %si
    movw    $dos16_command_tail, %di
    movw    $127, %cx
    rep movsb

    movw    %es, %ax
    movw    %ax, %ds
    movw    %ax, %ss
    movl    $__stack_top, %esp      /* the load of SS shields this one */

    calll   dos16_main
    movw    $0x4CFF, %ax            /* not reached: dos16_main terminates */
    int     $0x21

    .section .note.GNU-stack, "", @progbits

/* A .COM program in two segments.

   The code segment is the one DOS loads: the program segment prefix, then
   the code from offset 0x100. The data segment starts at the first paragraph
   behind the code: offsets 0x0010 on hold .rodata, .data, .bss and the
   stack, so they get their own 64 KB. Its initial bytes travel in the file
   right behind the code (load address __data_load), so DOS loads them along.
   Offsets 0x0000-0x000F of the data segment are the last paragraph of the
   code: no object of ours sits at offset 0, so no pointer to one is null.

   Symbols for start.S: __data_paragraph (DS - CS), __bss_start, __bss_end,
   __stack_top, __memory_paragraphs (what the program keeps of its memory).

   STACK_RESERVE is given by the build (--defsym); the ASSERTs fail the link
   when a segment or the file outgrows what DOS can give. */

OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __code_end = .;

    __data_load = ALIGN(__code_end, 16);
    __data_paragraph = (__data_load - 0x10) / 16;

    .data 0x10 : AT(__data_load) {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        *(.data .data.*)
    }
    __image_end = __data_load + SIZEOF(.data);

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }

    __stack_top = ALIGN(__bss_end, 16) + STACK_RESERVE;
    __memory_paragraphs = __data_paragraph + __stack_top / 16;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}

ASSERT(__code_end <= 0x10000, "the code does not fit its 64 KB segment")
ASSERT(__stack_top <= 0xFFF0, "data, .bss and the stack reserve do not fit their 64 KB segment")
ASSERT(__image_end - 0x100 <= 0xFF00, "the file is larger than DOS loads for a .COM program")

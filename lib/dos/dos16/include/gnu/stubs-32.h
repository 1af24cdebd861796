/* Empty: the C++ library headers ask for it under -m16, and the DOS
   programs use no C library at all. */

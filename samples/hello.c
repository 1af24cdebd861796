/* Š¿š‚ÌƒTƒ“ƒvƒ‹ */
#include <stdio.h>

int main(void)
{
	printf("‚±‚ñ‚É‚¿‚ÍA¢ŠE\n");	/* ˆ¥A */
	return 0;
}

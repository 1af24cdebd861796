/*
 * Makes each fixed text a counted notice without its closing zero and writes it through
 * write_file, ignoring the result.
 */
#include "dos/layer/messages.h"

#include "dos/layer/layer.h"

namespace dos::layer {

#define NOTICE(name, text) const Notice name{text, sizeof(text) - 1}

NOTICE(command_line_cut, "コマンド行が127バイトを超えたので切り詰めました\r\n");
NOTICE(out_of_memory, "ファイル名の表を置くメモリが足りません\r\n");

void tell(const Notice& notice) { (void)write_file(stderr_handle, notice.text, notice.length); }

}  // namespace dos::layer

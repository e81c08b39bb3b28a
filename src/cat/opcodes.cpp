/*
 * Names an opcode by searching the name table in order.
 */
#include "cat/opcodes.h"

namespace cat {

std::string_view opcode_name(uint8_t opcode) {
  for (const OpcodeName& o : kOpcodeNames)
    if (o.opcode == opcode) return o.name;
  return {};
}

}  // namespace cat

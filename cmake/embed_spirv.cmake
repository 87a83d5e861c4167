# Writes a SPIR-V module as a C++ array of 32-bit words.
# cmake -DSPV=<module.spv> -DOUT=<file.cpp> -DNAME=<name> -P embed_spirv.cmake
file(READ "${SPV}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
math(EXPR rest "${bytes} % 4")
if(bytes EQUAL 0 OR NOT rest EQUAL 0)
  message(FATAL_ERROR "${SPV} is not a SPIR-V module")
endif()
# Bytes b0 b1 b2 b3 of each word make the little-endian value 0xb3b2b1b0.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u,\n" words "${hex}")
file(WRITE "${OUT}" "// Generated from the ${NAME} shader; do not edit.
#include <cstddef>
#include <cstdint>
extern const uint32_t kSpirv_${NAME}[];
extern const size_t kSpirvBytes_${NAME};
const uint32_t kSpirv_${NAME}[] = {
${words}};
const size_t kSpirvBytes_${NAME} = ${bytes};
")

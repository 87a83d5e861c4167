// A small reader of SPIR-V modules for the shader interface tests: names,
// decorations, variables and types, enough to compare a module's interface
// with what the back-end binds.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

// Walks a SPIR-V word stream once and turns its names, decorations, types and variables into
// lookup tables keyed by result id. The constructor does all the parsing; the const queries
// afterwards only join those tables, going from a variable to its pointer type, to the pointed-at
// type, through arrays to a struct, and then to member names and offsets. Check valid before
// relying on a query, since a rejected or truncated module leaves the tables empty or partly
// filled.
enum : uint32_t {
    SPV_DEC_SPEC_ID = 1,
    SPV_DEC_BLOCK = 2,
    SPV_DEC_BUFFER_BLOCK = 3,
    SPV_DEC_ARRAY_STRIDE = 6,
    SPV_DEC_BUILT_IN = 11,
    SPV_DEC_FLAT = 14,
    SPV_DEC_NON_READABLE = 25,
    SPV_DEC_LOCATION = 30,
    SPV_DEC_BINDING = 33,
    SPV_DEC_DESCRIPTOR_SET = 34,
    SPV_DEC_OFFSET = 35,
    SPV_STORAGE_UNIFORM_CONSTANT = 0,
    SPV_STORAGE_INPUT = 1,
    SPV_STORAGE_UNIFORM = 2,
    SPV_STORAGE_OUTPUT = 3,
    SPV_STORAGE_PUSH_CONSTANT = 9,
};

struct SpirvReflection {
    uint32_t version = 0;
    // All ones means no entry point was seen, because 0 is a real execution model (Vertex).
    uint32_t executionModel = ~0u;
    std::string entryPoint;
    uint32_t localSize[3] = {0, 0, 0};
    std::vector<std::string> extensions;
    std::set<uint32_t> capabilities;
    std::map<uint32_t, std::string> names;
    // Keyed by struct type id and zero-based member index, as is memberDecorations.
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> decorations;  // id -> decoration -> first literal
    std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> memberDecorations;
    std::map<uint32_t, uint32_t> variableStorage;  // variable -> storage class
    std::map<uint32_t, uint32_t> variablePointer;  // variable -> pointer type
    std::map<uint32_t, uint32_t> pointee;          // pointer type -> type
    std::map<uint32_t, std::vector<uint32_t>> structMembers;
    std::map<uint32_t, uint32_t> arrayElement;     // array or runtime array -> element type
    std::set<uint32_t> runtimeArrays;
    std::set<uint32_t> specConstants;
    bool valid = false;

    explicit SpirvReflection(const uint32_t* words, size_t count) {
        // The header is five words. The magic number must match in host byte order, so a
        // byte-swapped module is rejected too.
        if (count < 5 || words[0] != 0x07230203u) return;
        version = words[1];
        for (size_t at = 5; at < count;) {
            // The low half holds the opcode and the high half the length in words, opcode word
            // included: 0x00040047 is opcode 71 with 4 words.
            const uint32_t op = words[at] & 0xFFFFu, n = words[at] >> 16;
            // A zero length would never advance the loop, and an overlong one would read past the
            // module.
            if (n == 0 || at + n > count) return;
            const uint32_t* w = words + at;
            switch (op) {
            case 5: names[w[1]] = Text(w + 2); break;                                   // OpName
            case 6: memberNames[{w[1], w[2]}] = Text(w + 3); break;                     // OpMemberName
            case 10: extensions.push_back(Text(w + 1)); break;                          // OpExtension
            case 15: executionModel = w[1]; entryPoint = Text(w + 3); break;            // OpEntryPoint
            case 16:                                                                    // OpExecutionMode
                // Mode 17 is LocalSize, followed by x, y and z; other modes leave the zeros.
                if (w[2] == 17) std::memcpy(localSize, w + 3, sizeof localSize);
                break;
            case 17: capabilities.insert(w[1]); break;                                  // OpCapability
            case 28: arrayElement[w[1]] = w[2]; break;                                  // OpTypeArray
            case 29: arrayElement[w[1]] = w[2]; runtimeArrays.insert(w[1]); break;      // OpTypeRuntimeArray
            case 30: structMembers[w[1]].assign(w + 2, w + n); break;                   // OpTypeStruct
            case 32: pointee[w[1]] = w[3]; break;                                       // OpTypePointer
            case 48: case 49: case 50: specConstants.insert(w[2]); break;               // OpSpecConstant*
            case 59: variablePointer[w[2]] = w[1]; variableStorage[w[2]] = w[3]; break; // OpVariable
            // A decoration without a literal, such as Flat (n = 3), is stored as 1; Location 0 (n
            // = 4) is stored as 0, so presence must be tested against -1, not zero.
            case 71: decorations[w[1]][w[2]] = n > 3 ? w[3] : 1; break;                 // OpDecorate
            case 72: memberDecorations[{w[1], w[2]}][w[3]] = n > 4 ? w[4] : 1; break;   // OpMemberDecorate
            default: break;
            }
            at += n;
        }
        valid = true;
    }

    // SPIR-V strings are nul-terminated and packed lowest byte first, so a little-endian host can
    // read the words directly as characters.
    static std::string Text(const uint32_t* w) { return std::string(reinterpret_cast<const char*>(w)); }

    // The type behind arrays.
    uint32_t Element(uint32_t type) const {
        while (arrayElement.count(type)) type = arrayElement.at(type);
        // Nested arrays unwrap to the innermost element; a non-array type comes back unchanged.
        return type;
    }
    // A variable by its own name, or by the name of the block it holds.
    uint32_t Variable(const std::string& name) const {
        for (const auto& [id, storage] : variableStorage) {
            (void)storage;
            if (Name(id) == name) return id;
        }
        // Runs only after no variable's own name matched, so a variable name wins over a block
        // name.
        for (const auto& [id, pointer] : variablePointer)
            if (Name(Element(pointee.at(pointer))) == name) return id;
        // Zero is never a valid SPIR-V id; passing it on to TypeOf throws.
        return 0;
    }
    // Arrays are kept, so apply Element before looking up struct members.
    uint32_t TypeOf(uint32_t variable) const { return pointee.at(variablePointer.at(variable)); }
    std::string Name(uint32_t id) const { return names.count(id) ? names.at(id) : ""; }
    // The signed 64-bit result keeps -1 (absent) distinct from every 32-bit literal.
    int64_t Decoration(uint32_t id, uint32_t decoration) const {
        if (!decorations.count(id) || !decorations.at(id).count(decoration)) return -1;
        return decorations.at(id).at(decoration);
    }
    int64_t MemberDecoration(uint32_t type, uint32_t member, uint32_t decoration) const {
        const auto key = std::make_pair(type, member);
        if (!memberDecorations.count(key) || !memberDecorations.at(key).count(decoration)) return -1;
        return memberDecorations.at(key).at(decoration);
    }
    std::string MemberName(uint32_t type, uint32_t member) const {
        const auto key = std::make_pair(type, member);
        return memberNames.count(key) ? memberNames.at(key) : "";
    }
};

}  // namespace kstest

// The embedded SPIR-V modules against the interface the back-end binds: sets,
// bindings, block members and offsets, array strides, locations, push
// constants, the specialization constant and the work-group sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/shaders/vulkan_shaders.h"
#include "render/vulkan/spirv_reflect.h"

namespace {

using kstest::SpirvReflection;

// The offset is in bytes from the start of the enclosing block or record, as the module's Offset
// decoration gives it.
struct Member {
    const char* name;
    uint32_t offset;
};
// A descriptor or push-constant block. With arrayOf, the block's only member is
// an array of `arrayOf` records with that stride and members.
struct Resource {
    const char* name;
    int32_t set, binding;          // -1: push constants
    std::vector<Member> members;
    // Null means the block holds plain members. Otherwise this is the record name expected for the
    // array's elements.
    const char* arrayOf;
    uint32_t stride;
    std::vector<Member> elementMembers;
    // Checked in one direction only: true demands the NonReadable decoration, while false demands
    // nothing.
    bool writeOnly;
};
// Inputs and outputs are numbered separately, so location 0 can occur once in each storage class
// and the storage has to be compared too.
struct Location {
    const char* name;
    uint32_t storage;
    uint32_t location;
    bool flat;
};
struct ModuleInterface {
    VulkanShader shader;
    uint32_t executionModel;   // 0 vertex, 4 fragment, 5 compute
    // Compared for compute modules only; the graphics entries hold zeros as filler.
    uint32_t localSize[3];
    std::vector<Resource> resources;
    std::vector<Location> locations;
};

// Used for the Camera record of both the culling and the vertex module, so the two programs must
// agree on one layout. The last member starts at 64 and the stride is 80.
const std::vector<Member> kCameraMembers = {{"rowX", 0}, {"rowY", 16}, {"rowZ", 32}, {"projection", 48}, {"fogParams", 64}};
const std::vector<Member> kDrawMembers = {{"indices", 0}, {"alpha", 16}};
// The offsets begin at 32, past the vertex program's Screen members at 0 and 16, so the push
// constants of the two stages do not collide.
const std::vector<Member> kInsetClip = {{"rect", 32}, {"corner", 48}};

// These inputs have to line up with the vertex program's outputs in location and in flat
// interpolation: atlas, for example, is location 3 and flat on both sides, there under the name
// outAtlas.
std::vector<Location> FragmentLocations(bool bindless) {
    std::vector<Location> l = {{"color", kstest::SPV_STORAGE_INPUT, 0, false},
                               {"uv", kstest::SPV_STORAGE_INPUT, 1, false},
                               {"fog", kstest::SPV_STORAGE_INPUT, 2, false},
                               {"atlas", kstest::SPV_STORAGE_INPUT, 3, true},
                               {"alpha", kstest::SPV_STORAGE_INPUT, 5, true},
                               {"cull", kstest::SPV_STORAGE_INPUT, 6, true},
                               {"outColor", kstest::SPV_STORAGE_OUTPUT, 0, false}};
    // Location 4 stays unused in the other fragment program; alpha and cull keep 5 and 6 so that
    // one vertex program serves both.
    if (bindless) l.push_back({"material", kstest::SPV_STORAGE_INPUT, 4, true});
    return l;
}

// The expected layout is written out by hand, so a change to a shader's bindings, members or
// locations needs the same change here. A resource with an empty member list has only its storage
// or its set and binding checked, plus the write-only mark where that is set.
std::vector<ModuleInterface> Interfaces() {
    // Strides can be checked against the offsets: a Command holds five 4-byte fields at 0 to 16
    // and so has stride 20, while a Record has members at 0, 16 and 32 and stride 48.
    return {
        {VK_SHADER_FXAA, 5, {8, 8, 1},
         {{"source", 0, 0, {}, nullptr, 0, {}, false},
          {"target", 0, 1, {}, nullptr, 0, {}, true},
          {"Params", -1, -1, {{"texel", 0}, {"size", 8}}, nullptr, 0, {}, false}},
         {}},
        {VK_SHADER_FRAGMENT_BINDLESS, 4, {0, 0, 0},
         {{"images", 0, 0, {}, nullptr, 0, {}, false}, {"InsetClip", -1, -1, kInsetClip, nullptr, 0, {}, false}},
         FragmentLocations(true)},
        {VK_SHADER_FRAGMENT, 4, {0, 0, 0},
         {{"image", 0, 0, {}, nullptr, 0, {}, false}, {"InsetClip", -1, -1, kInsetClip, nullptr, 0, {}, false}},
         FragmentLocations(false)},
        {VK_SHADER_CULLING, 5, {64, 1, 1},
         {{"Records", 0, 0, {{"records", 0}}, "Record", 48, {{"range", 0}, {"centre", 16}, {"extent", 32}}, false},
          {"Draws", 0, 1, {{"draws", 0}}, "Draw", 32, kDrawMembers, false},
          {"Commands", 0, 2, {{"commands", 0}}, "Command", 20,
           {{"count", 0}, {"instances", 4}, {"first", 8}, {"vertex", 12}, {"instance", 16}}, false},
          {"Cameras", 0, 3, {{"cameras", 0}}, "Camera", 80, kCameraMembers, false},
          {"Packets", 0, 4, {{"packets", 0}}, "", 8, {}, false},
          {"Inputs", 0, 5, {{"inputs", 0}}, "Draw", 32, kDrawMembers, false},
          {"Parameters", -1, -1, {{"size", 0}, {"count", 8}}, nullptr, 0, {}, false}},
         {}},
        {VK_SHADER_VERTEX, 0, {0, 0, 0},
         {{"Cameras", 1, 0, {{"cameras", 0}}, "Camera", 80, kCameraMembers, false},
          {"Models", 1, 1, {{"models", 0}}, "Model", 192, {{"data", 0}}, false},
          {"Draws", 1, 2, {{"draws", 0}}, "Draw", 32, kDrawMembers, false},
          {"PrimaryCamera", 1, 3, {{"primaryCamera", 0}}, nullptr, 0, {}, false},
          {"ModelVertices", 1, 4, {{"modelVertices", 0}}, "ModelVertex", 32, {{"normal", 0}, {"light", 16}}, false},
          {"Lights", 1, 5, {{"lights", 0}}, "Light", 96,
           {{"position", 0}, {"direction", 16}, {"colour", 32}, {"axisX", 48}, {"axisY", 64}, {"axisZ", 80}}, false},
          {"Screen", -1, -1, {{"size", 0}, {"cameraIndex", 16}}, nullptr, 0, {}, false}},
         {{"position", kstest::SPV_STORAGE_INPUT, 0, false},
          {"color", kstest::SPV_STORAGE_INPUT, 1, false},
          {"uv", kstest::SPV_STORAGE_INPUT, 2, false},
          {"fog", kstest::SPV_STORAGE_INPUT, 3, false},
          {"atlas", kstest::SPV_STORAGE_INPUT, 4, false},
          {"outColor", kstest::SPV_STORAGE_OUTPUT, 0, false},
          {"outUV", kstest::SPV_STORAGE_OUTPUT, 1, false},
          {"outFog", kstest::SPV_STORAGE_OUTPUT, 2, false},
          {"outAtlas", kstest::SPV_STORAGE_OUTPUT, 3, true},
          {"outMaterial", kstest::SPV_STORAGE_OUTPUT, 4, true},
          {"outAlpha", kstest::SPV_STORAGE_OUTPUT, 5, true},
          {"outCull", kstest::SPV_STORAGE_OUTPUT, 6, true}}},
    };
}

// The ASSERT leaves only this helper, not the calling test. It comes first because the member
// lookup below needs the type to be a known record.
void CheckMembers(const SpirvReflection& r, uint32_t type, const std::vector<Member>& members, const std::string& what) {
    ASSERT_TRUE(r.structMembers.count(type)) << what << " is not a record";
    // Comparing the counts catches a member that the module has and the table lacks, which the
    // loop over the expected members would not notice.
    EXPECT_EQ(r.structMembers.at(type).size(), members.size()) << what;
    for (uint32_t i = 0; i < members.size(); i++) {
        EXPECT_EQ(r.MemberName(type, i), members[i].name) << what << " member " << i;
        EXPECT_EQ(r.MemberDecoration(type, i, kstest::SPV_DEC_OFFSET), int64_t(members[i].offset))
            << what << "." << members[i].name;
    }
}

TEST(VulkanShaderInterface, EmbeddedModulesMatchTheBoundInterface) {
    for (const ModuleInterface& m : Interfaces()) {
        const SPIRV_MODULE& module = GetSpirvModule(m.shader);
        SCOPED_TRACE(module.name);
        // SPIR-V is a stream of 32-bit words, so the size must divide evenly before it is turned
        // into a word count for the reflection.
        ASSERT_EQ(module.bytes % 4, 0u);
        const SpirvReflection r(module.words, module.bytes / 4);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.version, 0x00010000u);  // SPIR-V 1.0
        EXPECT_EQ(r.entryPoint, "main");
        EXPECT_EQ(r.executionModel, m.executionModel);
        // Only compute entry points declare a work-group size.
        if (m.executionModel == 5) {
            EXPECT_EQ(r.localSize[0], m.localSize[0]);
            EXPECT_EQ(r.localSize[1], m.localSize[1]);
            EXPECT_EQ(r.localSize[2], m.localSize[2]);
        }
        for (const Resource& res : m.resources) {
            SCOPED_TRACE(res.name);
            // Variable returns 0 for a name the module does not have, and 0 is not a valid SPIR-V
            // id.
            const uint32_t variable = r.Variable(res.name);
            ASSERT_NE(variable, 0u);
            const uint32_t storage = r.variableStorage.at(variable);
            // Push constants have no descriptor set or binding, so a set of -1 switches the check
            // to the storage class.
            if (res.set < 0) {
                EXPECT_EQ(storage, uint32_t(kstest::SPV_STORAGE_PUSH_CONSTANT));
            } else {
                EXPECT_EQ(r.Decoration(variable, kstest::SPV_DEC_DESCRIPTOR_SET), res.set);
                EXPECT_EQ(r.Decoration(variable, kstest::SPV_DEC_BINDING), res.binding);
            }
            if (res.writeOnly) {
                EXPECT_EQ(r.Decoration(variable, kstest::SPV_DEC_NON_READABLE), 1);
            }
            const uint32_t type = r.Element(r.TypeOf(variable));
            // Images and samplers have no members to compare, so their check ends here.
            if (res.members.empty()) continue;
            CheckMembers(r, type, res.members, res.name);
            if (!res.arrayOf) continue;
            // The array is the block's first member. Its type id leads on to the stride and then
            // to the element type.
            const uint32_t array = r.structMembers.at(type)[0];
            EXPECT_TRUE(r.runtimeArrays.count(array)) << res.name << " holds no open array";
            // The stride decorates the array type, not the element. A wrong stride would shift
            // every record after the first, even with correct member offsets.
            EXPECT_EQ(r.Decoration(array, kstest::SPV_DEC_ARRAY_STRIDE), int64_t(res.stride));
            const uint32_t element = r.Element(array);
            // Packets gives no record name, so its check stops at the stride of 8.
            if (*res.arrayOf) {
                EXPECT_EQ(r.Name(element), res.arrayOf);
                CheckMembers(r, element, res.elementMembers, res.arrayOf);
            }
        }
        for (const Location& l : m.locations) {
            SCOPED_TRACE(l.name);
            const uint32_t variable = r.Variable(l.name);
            ASSERT_NE(variable, 0u);
            EXPECT_EQ(r.variableStorage.at(variable), l.storage);
            EXPECT_EQ(r.Decoration(variable, kstest::SPV_DEC_LOCATION), int64_t(l.location));
            // Flat is a decoration without a value, so the comparison with 1 turns its absence
            // into false. Both directions are checked, which also catches a flat mark that is not
            // expected.
            EXPECT_EQ(r.Decoration(variable, kstest::SPV_DEC_FLAT) == 1, l.flat);
        }
    }
}

TEST(VulkanShaderInterface, ModuleSpecificDetails) {
    // The vertex program's one specialization constant.
    const SPIRV_MODULE& vertex = GetSpirvModule(VK_SHADER_VERTEX);
    const SpirvReflection v(vertex.words, vertex.bytes / 4);
    uint32_t vertexPath = 0;
    // The constant is found by name and the id stays 0 if no name matches, which the ASSERT below
    // reports.
    for (uint32_t id : v.specConstants)
        if (v.Name(id) == "vertexPath") vertexPath = id;
    ASSERT_NE(vertexPath, 0u);
    // This is the number by which pipeline creation addresses the constant, separate from its id
    // inside the module.
    EXPECT_EQ(v.Decoration(vertexPath, kstest::SPV_DEC_SPEC_ID), 0);
    EXPECT_EQ(v.specConstants.size(), 1u);
    // PrimaryCamera is a uniform block; the other tables are storage blocks.
    EXPECT_EQ(v.Decoration(v.Element(v.TypeOf(v.Variable("PrimaryCamera"))), kstest::SPV_DEC_BLOCK), 1);
    // In SPIR-V 1.0 a storage buffer is marked BufferBlock, while Block marks a uniform buffer, so
    // the decoration tells the two kinds of table apart.
    EXPECT_EQ(v.Decoration(v.Element(v.TypeOf(v.Variable("Cameras"))), kstest::SPV_DEC_BUFFER_BLOCK), 1);

    // Descriptor indexing only in the bindless fragment program.
    const SPIRV_MODULE& bindless = GetSpirvModule(VK_SHADER_FRAGMENT_BINDLESS);
    const SpirvReflection b(bindless.words, bindless.bytes / 4);
    // The whole list is compared, so a second extension slipping into the module would fail here.
    EXPECT_EQ(b.extensions, std::vector<std::string>{"SPV_EXT_descriptor_indexing"});
    EXPECT_TRUE(b.capabilities.count(5302));  // RuntimeDescriptorArray
    EXPECT_TRUE(b.runtimeArrays.count(b.TypeOf(b.Variable("images"))));
    const SPIRV_MODULE& bound = GetSpirvModule(VK_SHADER_FRAGMENT);
    const SpirvReflection f(bound.words, bound.bytes / 4);
    // The ordinary fragment program must load on devices without descriptor indexing, so it may
    // name no extension at all.
    EXPECT_TRUE(f.extensions.empty());
    // Without bindless textures there is no material input, and 0 is the reflection's answer for
    // an unknown name.
    EXPECT_EQ(f.Variable("material"), 0u);
}

}  // namespace

/*
 * Tests loading a shared library and looking up its exports. LoadDynamicLibrary returns an object,
 * or null with the reason written to an optional error string. Symbol and the typed Function
 * wrapper find an export only by its exact name.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_folder.h"

namespace quillon::platform {
namespace {

TEST(DynamicLibraryTest, ExportsAreFoundByTheirExactNames) {
  // Starts non-empty so the test shows that a successful load clears the error.
  std::string error = "stale";
  auto library = LoadDynamicLibrary(QUILLON_SAMPLE_LIBRARY, &error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(library->Path(), QUILLON_SAMPLE_LIBRARY);

  auto add = library->Function<int (*)(int, int)>("QuillonSampleAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto* version = static_cast<int*>(library->Symbol("QuillonSampleVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(*version, 7);

  // None of these near misses may match: another case, a trailing blank, the right name followed
  // by an embedded NUL and more bytes, an empty name, or the unmangled form of a C++ name.
  for (const std::string& near_miss :
       {std::string("quillonsampleadd"), std::string("QuillonSampleAdd "),
        std::string("QuillonSampleAdd\0x", 18), std::string("QuillonSampleMangled"),
        std::string("")}) {
    EXPECT_EQ(library->Symbol(near_miss), nullptr) << near_miss;
  }
  EXPECT_NE(library->Symbol("_Z20QuillonSampleMangledv"), nullptr);
}

TEST(DynamicLibraryTest, FailuresGiveNullAndTheReason) {
  quillon::testing::TempFolder folder;
  const std::string not_a_library = folder.Path() + "notes.dll";
  std::ofstream(not_a_library) << "not a library\n";
  for (const std::string& path :
       {folder.Path() + "missing.so", not_a_library, folder.Path(), std::string()}) {
    std::string error;
    EXPECT_EQ(LoadDynamicLibrary(path, &error), nullptr) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_EQ(LoadDynamicLibrary(path), nullptr) << path;
  }
}

}  // namespace
}  // namespace quillon::platform

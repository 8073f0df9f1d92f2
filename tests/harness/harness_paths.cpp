// Where the tests find the program, the sources and the interchange samples:
// compile definitions of tw_harness (see tests/CMakeLists.txt).
namespace harness_paths {
const char* const kBinary = TRAWLEX_BINARY;
const char* const kSourceDir = TRAWLEX_SOURCE_DIR;
const char* const kSamplesDir = TRAWLEX_SAMPLES_DIR;
}  // namespace harness_paths

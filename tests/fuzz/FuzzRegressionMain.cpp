// Replays corpus files through a fuzz target without libFuzzer, so the normal
// build runs every saved input (seeds and the inputs that once broke something)
// as part of the test suite. A broken invariant aborts, which fails the test.
//
//     zv3_fuzzreg_<Name> <file or folder>...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" __attribute__ ((weak)) void zv3FuzzRegressionFinished();

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        std::error_code error;

        if (fs::is_directory (path, error))
        {
            for (const auto& entry : fs::recursive_directory_iterator (path, error))
                if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                    inputs.push_back (entry.path());
        }
        else if (fs::is_regular_file (path, error))
        {
            inputs.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "No such corpus file or folder: %s\n", argv[i]);
            return 1;
        }
    }

    std::sort (inputs.begin(), inputs.end());

    if (inputs.empty())
    {
        std::fprintf (stderr, "No inputs to run.\n");
        return 1;
    }

    for (const auto& path : inputs)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        // Named before it runs, so a crash points at the file that caused it.
        std::fprintf (stderr, "Running %s (%zu bytes)\n", path.string().c_str(), bytes.size());
        std::fflush (stderr);

        // An empty input still gets a valid pointer, as libFuzzer gives it.
        static const uint8_t nothing = 0;
        LLVMFuzzerTestOneInput (bytes.empty() ? &nothing : reinterpret_cast<const uint8_t*> (bytes.data()),
                                bytes.size());
    }

    std::printf ("%zu inputs replayed, every invariant held\n", inputs.size());

    // The framework's background threads stop before the process's static
    // objects (their locks among them) are taken apart.
    if (zv3FuzzRegressionFinished != nullptr)
        zv3FuzzRegressionFinished();

    return 0;
}

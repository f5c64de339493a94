// Keeps Mesa's driver loaded for the whole life of a test process when
// KORVANE_PIN_GL_DRIVER is set (the sanitizer run sets it). Mesa unloads its
// driver when the display closes; the driver's process-wide allocations then
// show up in LeakSanitizer's report from a module without a name, which no
// suppression can match. Loading the driver once with RTLD_NODELETE keeps its
// name on those frames, so tests/sanitizer/lsan.supp can name it.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void pinGLDriver()
{
    const char* pin = std::getenv("KORVANE_PIN_GL_DRIVER");
    if (!pin || !*pin || std::string(pin) == "0")
        return;
    const char* dirs[] = {"/usr/lib/x86_64-linux-gnu/dri/", "/usr/lib/aarch64-linux-gnu/dri/",
                          "/usr/lib64/dri/", "/usr/lib/dri/"};
    const char* drivers[] = {"swrast_dri.so", "kms_swrast_dri.so"};
    for (const char* dir : dirs)
        for (const char* driver : drivers)
            dlopen((std::string(dir) + driver).c_str(), RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
}

} // namespace

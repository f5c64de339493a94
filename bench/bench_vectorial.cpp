// Benchmark of the vectorial renderer on the interlocked-tori scene, with its
// performance targets. For each scene size and each configuration (four sort
// methods, hidden parts kept or removed) it runs the stages one by one with
// the renderer's own classes, in the order OmbrexRun runs them, and prints the
// time of each stage (capture in feedback mode, parsing, sorting, hidden-part
// removal, EPS export), the primitives after each stage, the primitives
// written, the file size and a hash of the file. It then runs the whole
// OmbrexRun on the same configuration, which must write the same file, and
// measures its time and its peak heap memory.
//
// The targets are ratios within one run, so that they hold on any machine:
//   1. advanced topological sort with hidden-part removal on 24,576 triangles:
//      whole OmbrexRun <= 10x the OmbrexRun with no sorting and no optimizer;
//   2. the same run on 110,592 triangles <= 6x its time on 24,576, and no
//      stage growing quadratically (each stage's growth is printed with its
//      exponent: growth = (triangle ratio)^exponent);
//   3. with hidden-part removal the advanced topological sort writes no more
//      primitives than the scene has triangles, and <= 150 bytes of EPS per
//      written primitive;
//   4. BSP sort on 24,576 triangles <= 30x the no-sorting run (the number of
//      primitives written, cut pieces included, is printed);
//   5. peak heap memory of every run, above the feedback buffer itself,
//      <= 400 bytes per input triangle.
// Times of the targets are the fastest of a few whole runs (and, for the
// stages of target 2, of a few staged runs), interleaved so that a
// disturbance from another process hits every case alike. Heap memory is
// counted by the global operator new and delete of this program (the bytes
// malloc reserves for each block), which every allocation of the renderer
// goes through but the feedback buffer, a mapping of its own; OpenGL's own
// memory is not counted there.
// The memory of the whole process is measured too, per whole run: the
// kernel's high-water mark of resident memory during the run (VmHWM of
// /proc/self/status, reset by writing 5 to /proc/self/clear_refs just before
// the run) minus the resident memory just before the run (VmRSS), both after
// malloc_trim so that free heap kept from earlier runs does not hide what the
// run needs. It counts what the run touches, OpenGL's buffers and the pages
// of the feedback buffer that OpenGL wrote included, above an idle export (a
// warm-up export has paid Qt's and Mesa's one-time costs). The first run of
// a sort on many threads also pays the one-time costs of its threads (their
// malloc arenas): about a fifth more than the runs after it, which reuse
// what malloc could not give back. Where the kernel refuses the reset, the
// figure is "n/a".
//
// Usage: bench_vectorial [--quick] [small] [medium] [large]
//          (default: all three scenes; --quick: small and medium only, for
//          CI; target 2 needs the large scene)
//        bench_vectorial --profile SCENE SORT HIDDEN [RUNS] [--max-threads N] [--stages]
//          only RUNS (default 1) whole runs of one configuration after a
//          warm-up, for valgrind --tool=callgrind or perf: SORT is none, bsp,
//          topo or adv; HIDDEN is kept or removed; --max-threads sets the
//          maximum thread count of Qt's global pool (1: single-threaded, for
//          instruction counts). Prints per run its time, its peak heap and
//          its peak memory of the whole process (bytes per triangle) and the
//          file hash; --stages first runs the stages one by one and prints
//          the peak memory of each (heap and whole process, bytes per
//          triangle above idle). The file is left in the working directory
//          as bench_vectorial_profile.eps.
//        bench_vectorial --threads SCENE [--runs N] [--counts 1,2,4,...]
//          (SCENE also million: 983,040 triangles)
//          the advanced topological sort with hidden-part removal and the
//          unsorted run on 1, 2, 4, 8 and all threads of Qt's global pool
//          (QThreadPool::setMaxThreadCount), or on the counts given: each
//          stage's fastest time of N (default 3) staged runs and its speed-up
//          over the first count, the fastest whole runs and their ratio, the
//          peak heap of the first whole run and the largest peak memory of
//          the whole process of the N whole runs of each kind (bytes per
//          triangle), and whether every count wrote the same file. A sweep
//          of the million scene takes about 13 minutes with 3 runs; with
//          --runs 1 --counts 1,15 about 2.
//        bench_vectorial --growth [--runs N] [--max-threads N]
//          the advanced topological sort with hidden-part removal and the
//          unsorted run at 110,592 and 983,040 triangles: each stage's
//          fastest time of N (default 3) staged runs, the fastest whole runs
//          and their ratio, and each stage's growth exponent (about 8
//          minutes on 15 threads with 3 runs).
// Prints one line per target with its figure and PASS or FAIL. The exit
// status is 1 when OmbrexRun and the staged run wrote different files (a
// fault), 0 otherwise, whatever the targets.
// Needs a display with GLX (DISPLAY=:99 under Xvfb).
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/sortmethod.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

// After Qt's OpenGL headers, which must come before <GL/gl.h>.
#include "tori_scene.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Heap accounting: every allocation of the process through operator new.

namespace heap {

// The sorts and the hidden-part removal allocate on several threads. Each
// thread gathers its own changes and passes them to the shared count once
// they reach 64 KiB either way, and when it ends: a shared count updated on
// every block took a fifth of the samples of a best-quality export on 15
// threads (the threads queued on its cache line), which slowed the very
// stages being timed. The peak is then low by at most 64 KiB per running
// thread: 1 MiB on 15 threads, 9 bytes per triangle at 110,592 triangles,
// 1 at 983,040.
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

constexpr long long batch = 64 * 1024;

void add(long long change)
{
    const long long now = live.fetch_add(change) + change;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

// A thread's changes not yet in the shared count. Its destructor's
// registration allocates through malloc, not operator new, so it cannot
// recurse into the counting.
struct Pending
{
    long long bytes = 0;
    ~Pending() { add(bytes); }
};
thread_local Pending pending;

void change(long long bytes)
{
    Pending& p = pending;
    p.bytes += bytes;
    if (p.bytes >= batch || p.bytes <= -batch) {
        add(p.bytes);
        p.bytes = 0;
    }
}

void count(void* p)
{
    change((long long)malloc_usable_size(p));
}

void* allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (p)
        count(p);
    return p;
}

void release(void* p)
{
    if (p) {
        change(-(long long)malloc_usable_size(p));
        std::free(p);
    }
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, std::max(alignment, sizeof(void*)), size ? size : 1) != 0)
        return nullptr;
    count(p);
    return p;
}

// Starts a new peak measurement and returns the live bytes now.
// Passes the calling thread's changes to the shared count.
void settle()
{
    Pending& p = pending;
    add(p.bytes);
    p.bytes = 0;
}

std::size_t startPeak()
{
    settle();
    peak = live.load();
    return std::size_t(live.load());
}

// The peak since startPeak(), once the threads that allocated have ended.
long long peakNow()
{
    settle();
    return peak.load();
}

} // namespace heap

// Resident memory of the whole process, from the kernel.

namespace process {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), -1 when missing.
long long statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::size_t n = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1) * 1024; // kB
    return -1;
}

// Returns the free heap to the system and resets the high-water mark of
// resident memory to the resident memory now, which it returns; -1 when the
// kernel does not allow the reset (then the peak of a run cannot be told).
long long startPeak()
{
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    if (!clear)
        return -1;
    const long long rss = statusBytes("VmRSS");
    const long long hwm = statusBytes("VmHWM");
    // Right after the reset the mark is the resident memory (give or take
    // the pages touched in between).
    if (rss < 0 || hwm < 0 || hwm > rss + (1 << 20))
        return -1;
    return rss;
}

// The peak resident memory since startPeak() returned before, above before;
// -1 when before is -1.
long long peakAbove(long long before)
{
    if (before < 0)
        return -1;
    const long long hwm = statusBytes("VmHWM");
    return hwm < 0 ? -1 : std::max(0LL, hwm - before);
}

} // namespace process

void* operator new(std::size_t size)
{
    if (void* p = heap::allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = heap::allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heap::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heap::allocate(size); }
void* operator new(std::size_t size, std::align_val_t a)
{
    if (void* p = heap::allocateAligned(size, std::size_t(a)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    if (void* p = heap::allocateAligned(size, std::size_t(a)))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { heap::release(p); }
void operator delete[](void* p) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { heap::release(p); }

using namespace ombrex;

namespace {

struct Config
{
    int sort;
    bool hidden;
};

const Config configs[] = {{NoSorting, false}, {NoSorting, true}, {BSPSort, false}, {BSPSort, true},
                          {TopologicalSort, false}, {TopologicalSort, true},
                          {AdvancedTopologicalSort, false}, {AdvancedTopologicalSort, true}};
constexpr int configCount = int(sizeof(configs) / sizeof(configs[0]));

// The configurations of the targets.
constexpr int baselineConfig = 0;     // no sorting, no optimizer
constexpr int bspConfig = 2;          // BSP, hidden parts kept
constexpr int advancedConfig = 7;     // advanced topological, hidden parts removed

const char* sortName(int method)
{
    switch (method) {
    case NoSorting: return "no sorting";
    case BSPSort: return "BSP";
    case TopologicalSort: return "topological";
    default: return "adv. topological";
    }
}

// The stages of one render, timed one by one.
struct Stages
{
    double captureMs = 0, parseMs = 0, sortMs = 0, visibilityMs = 0, exportMs = 0;
    int draws = 0;
    std::size_t parsed = 0, sorted = 0, written = 0;
    qint64 fileBytes = 0;
    std::uint64_t hash = 0;
    TopologicalSortMethod::CycleCounts cycles; // advanced topological sort only
    double totalMs() const { return captureMs + parseMs + sortMs + visibilityMs + exportMs; }
};

// Keeps in best the fastest time of each stage of best and f.
void keepFastest(Stages& best, const Stages& f)
{
    best.captureMs = std::min(best.captureMs, f.captureMs);
    best.parseMs = std::min(best.parseMs, f.parseMs);
    best.sortMs = std::min(best.sortMs, f.sortMs);
    best.visibilityMs = std::min(best.visibilityMs, f.visibilityMs);
    best.exportMs = std::min(best.exportMs, f.exportMs);
}

// One whole OmbrexRun.
struct Whole
{
    double ms = 0;
    double bytesPerTriangle = 0; // peak heap above the feedback buffer
    double processBytesPerTriangle = -1; // peak resident memory of the process above the idle one; -1: unknown
    long long idleBytes = -1;            // resident memory of the process just before the run
    std::uint64_t hash = 0;
};

struct SceneResult
{
    const char* name = "";
    toriscene::Size size{};
    int triangles = 0;
    Stages stages[configCount];
    Whole whole[configCount];
    double bestMs[configCount]; // fastest whole run, 0 when not repeated
};

toriscene::Size currentSize;

void drawCurrent(void*)
{
    toriscene::drawScene(currentSize);
}

double elapsedMs(QElapsedTimer& t)
{
    const double ms = t.nsecsElapsed() / 1e6;
    t.restart();
    return ms;
}

// FNV-1a of a file's bytes; 0 when it cannot be read.
std::uint64_t fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    std::uint64_t h = 1469598103934665603ull;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        for (char c : chunk) {
            h ^= std::uint64_t(static_cast<unsigned char>(c));
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::unique_ptr<SortMethod> makeSort(int method)
{
    if (method == NoSorting)
        return std::unique_ptr<SortMethod>(new DontSortMethod);
    if (method == BSPSort)
        return std::unique_ptr<SortMethod>(new BSPSortMethod);
    TopologicalSortMethod* t = new TopologicalSortMethod;
    t->setAdvanced(method == AdvancedTopologicalSort);
    return std::unique_ptr<SortMethod>(t);
}

// Peak memory of each stage of a staged run, in bytes above the idle
// process (heap and whole process), for --profile --stages.
struct StageMemory
{
    const char* names[5] = {"capture", "parse", "sort", "visibility", "export"};
    long long heap[5] = {0, 0, 0, 0, 0};
    long long process[5] = {-1, -1, -1, -1, -1};
};

// A feedback buffer mapped apart from the heap, as the renderer maps it: only
// the pages OpenGL writes are resident, and the parse gives back the pages it
// has read.
class MappedBuffer
{
public:
    explicit MappedBuffer(int words) : bytes_(std::size_t(words) * sizeof(float))
    {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<float*>(p);
    }
    ~MappedBuffer() { munmap(reinterpret_cast<char*>(data_) + released_, bytes_ - released_); }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;
    float* data() const { return data_; }
    void releaseBefore(int words)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t end = std::min(bytes_, std::size_t(words) * sizeof(float)) / page * page;
        if (end > released_ && munmap(reinterpret_cast<char*>(data_) + released_, end - released_) == 0)
            released_ = end;
    }

private:
    float* data_ = nullptr;
    std::size_t bytes_;
    std::size_t released_ = 0;
};

// Runs the stages one by one; with memory, measures the peak memory of each
// stage (which slows the run down: no timing then).
Stages runStages(const Config& config, const QString& path, StageMemory* memory = nullptr)
{
    Stages f;
    long long idleHeap = 0, idleProcess = -1;
    int stage = 0;
    auto startStage = [&]() {
        if (!memory)
            return;
        if (stage == 0) {
            idleProcess = process::startPeak();
            idleHeap = (long long)heap::startPeak();
        } else {
            const long long p = process::peakAbove(idleProcess);
            memory->process[stage - 1] = p;
            memory->heap[stage - 1] = heap::peakNow() - idleHeap;
            if (stage < 5) {
                process::startPeak();
                heap::startPeak();
            }
        }
        ++stage;
    };
    QElapsedTimer timer;
    timer.start();
    startStage();

    // Capture, growing the buffer as the renderer does, from the size the
    // renderer has learned if it is larger.
    static int size = 1000000;
    size = std::max(size, feedbackBufferSize());
    std::unique_ptr<MappedBuffer> buffer;
    GLint count = -1;
    while (count < 0) {
        buffer.reset();
        buffer.reset(new MappedBuffer(size));
        glFeedbackBuffer(size, GL_3D_COLOR, buffer->data());
        glRenderMode(GL_FEEDBACK);
        drawCurrent(nullptr);
        ++f.draws;
        count = glRenderMode(GL_RENDER);
        if (count < 0)
            size *= 2;
    }
    f.captureMs = elapsedMs(timer);
    startStage();

    OmbrexParams params;
    params.setFilename(path.toLocal8Bit().constData());
    PrimitiveList list;
    FeedbackParser parser;
    MappedBuffer& words = *buffer;
    parser.parse(words.data(), count, list, params, [&words](int read) { words.releaseBefore(read); });
    buffer.reset();
    f.parsed = list.size();
    f.parseMs = elapsedMs(timer);
    startStage();

    const std::unique_ptr<SortMethod> sort = makeSort(config.sort);
    sort->sort(list, params);
    if (const auto* topological = dynamic_cast<const TopologicalSortMethod*>(sort.get()))
        f.cycles = topological->cycleCounts();
    f.sorted = list.size();
    f.sortMs = elapsedMs(timer);
    startStage();

    if (config.hidden) {
        VisibilityOptimizer visibility;
        visibility.optimize(list, params);
    }
    for (const Primitive* p : list)
        if (p)
            ++f.written;
    f.visibilityMs = elapsedMs(timer);
    startStage();

    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    EPSExporter exporter;
    exporter.setBoundingBox(viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]);
    exporter.setBackgroundColor(1, 1, 1);
    exporter.exportFile(params.filename, list, params);
    f.exportMs = elapsedMs(timer);
    startStage();

    for (Primitive* p : list)
        delete p;
    f.fileBytes = QFile(path).size();
    f.hash = fileHash(path);
    return f;
}

Whole runWhole(const Config& config, const QString& path, int triangles)
{
    OmbrexParams params;
    params.setFilename(path.toLocal8Bit().constData());
    params.setSortMethod(config.sort);
    params.setOption(RemoveHidden, config.hidden);

    Whole w;
    const long long residentBefore = process::startPeak();
    const std::size_t before = heap::startPeak();
    QElapsedTimer timer;
    timer.start();
    OmbrexRun(drawCurrent, nullptr, params);
    w.ms = timer.nsecsElapsed() / 1e6;
    const long long resident = process::peakAbove(residentBefore);
    // The renderer maps its feedback buffer apart from the heap: the heap
    // figure leaves it out.
    w.bytesPerTriangle = double(heap::peakNow() - (long long)before) / triangles;
    if (resident >= 0)
        w.processBytesPerTriangle = double(resident) / triangles;
    w.idleBytes = residentBefore;
    w.hash = fileHash(path);
    return w;
}

// A process figure in bytes per triangle, or "n/a".
std::string processFigure(double bytesPerTriangle)
{
    if (bytesPerTriangle < 0)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bytesPerTriangle);
    return text;
}

const char* verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

// Exponent e with growth = ratio^e.
double exponent(double growth, double ratio)
{
    return std::log(growth) / std::log(ratio);
}

void printMachine()
{
    std::string cpu = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.compare(0, 10, "model name") == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    utsname u;
    uname(&u);
    std::printf("Machine: %ld processors, %s, %s %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpu.c_str(), u.sysname,
                u.release);
    std::printf("OpenGL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

int parseSort(const QString& s)
{
    if (s == "none")
        return NoSorting;
    if (s == "bsp")
        return BSPSort;
    if (s == "topo")
        return TopologicalSort;
    if (s == "adv")
        return AdvancedTopologicalSort;
    return -1;
}

bool sceneByName(const QString& name, toriscene::Size& size)
{
    if (name == "small")
        size = toriscene::small;
    else if (name == "medium")
        size = toriscene::medium;
    else if (name == "large")
        size = toriscene::large;
    else if (name == "million")
        size = toriscene::Size{12, 256, 160}; // 983,040 triangles
    else
        return false;
    return true;
}

// Takes "--NAME VALUE" out of args: the value, or fallback when absent; ok
// turns false when the value is missing.
QString takeOption(QStringList& args, const QString& name, const QString& fallback, bool& ok)
{
    const int i = args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= args.size()) {
        ok = false;
        args.removeAt(i);
        return fallback;
    }
    const QString value = args[i + 1];
    args.removeAt(i + 1);
    args.removeAt(i);
    return value;
}

int profile(QStringList args, QTemporaryDir& dir)
{
    toriscene::Size size;
    bool ok = true;
    const int maxThreads = takeOption(args, "--max-threads", "0", ok).toInt();
    const bool stages = args.removeAll("--stages") > 0;
    if (!ok || maxThreads < 0 || args.size() < 4 || !sceneByName(args[1], size) || parseSort(args[2]) < 0
        || (args[3] != "kept" && args[3] != "removed")) {
        std::fprintf(stderr, "usage: bench_vectorial --profile small|medium|large|million none|bsp|topo|adv "
                             "kept|removed [runs] [--max-threads N] [--stages]\n");
        return 2;
    }
    if (maxThreads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(maxThreads);
    currentSize = size;
    const Config config{parseSort(args[2]), args[3] == "removed"};
    const int runs = args.size() >= 5 ? std::max(1, args[4].toInt()) : 1;
    const int triangles = toriscene::triangleCount(size);
    runWhole(configs[baselineConfig], dir.filePath("warmup.eps"), triangles);
    if (stages) {
        StageMemory memory;
        const Stages f = runStages(config, dir.filePath("stages.eps"), &memory);
        std::printf("%s %s %s, %d threads, peak memory per stage of a staged run, bytes per triangle above idle "
                    "(heap / whole process):",
                    qPrintable(args[1]), sortName(config.sort), config.hidden ? "removed" : "kept",
                    QThreadPool::globalInstance()->maxThreadCount());
        for (int i = 0; i < 5; ++i)
            std::printf(" %s %.0f / %s;", memory.names[i], double(memory.heap[i]) / triangles,
                        processFigure(memory.process[i] < 0 ? -1.0 : double(memory.process[i]) / triangles).c_str());
        std::printf(" file %016llx\n", static_cast<unsigned long long>(f.hash));
        std::fflush(stdout);
    }
    for (int r = 0; r < runs; ++r) {
        const Whole w = runWhole(config, "bench_vectorial_profile.eps", triangles);
        std::printf("%s %s %s, %d threads: %.1f ms, peak heap %.0f bytes per triangle, "
                    "peak process %s bytes per triangle above idle (%.0f MB), file %016llx\n",
                    qPrintable(args[1]), sortName(config.sort), config.hidden ? "removed" : "kept",
                    QThreadPool::globalInstance()->maxThreadCount(), w.ms, w.bytesPerTriangle,
                    processFigure(w.processBytesPerTriangle).c_str(), w.idleBytes / 1048576.0,
                    static_cast<unsigned long long>(w.hash));
        std::fflush(stdout);
    }
    return 0;
}

int threadSweep(QStringList args, QTemporaryDir& dir)
{
    toriscene::Size size;
    bool ok = true;
    const int runs = takeOption(args, "--runs", "3", ok).toInt();
    const QStringList countList = takeOption(args, "--counts", "", ok).split(',', Qt::SkipEmptyParts);
    std::vector<int> counts;
    for (const QString& c : countList)
        counts.push_back(c.toInt());
    if (!ok || runs < 1 || args.size() < 2 || !sceneByName(args[1], size)
        || std::any_of(counts.begin(), counts.end(), [](int c) { return c < 1; })) {
        std::fprintf(stderr, "usage: bench_vectorial --threads small|medium|large|million [--runs N] "
                             "[--counts 1,2,4,...]\n");
        return 2;
    }
    currentSize = size;
    const int triangles = toriscene::triangleCount(size);
    printMachine();
    std::printf("Scene %s: %d triangles; adv. topological, hidden removed, against no sorting, hidden kept; "
                "%d runs per count\n",
                qPrintable(args[1]), triangles, runs);
    runWhole(configs[baselineConfig], dir.filePath("warmup.eps"), triangles);
    const int all = QThread::idealThreadCount();
    if (counts.empty()) {
        counts = {1, 2, 4, 8};
        if (std::find(counts.begin(), counts.end(), all) == counts.end())
            counts.push_back(all);
    }
    std::printf("%7s %9s %9s %9s %10s %9s | %10s %10s %6s %7s %8s %8s | %s\n", "threads", "capture", "parse",
                "sort", "visibility", "export", "best", "unsorted", "ratio", "B/tri", "proc B/t", "unsorted",
                "speed-up per stage (sort, visibility) and whole");
    Stages one;
    double oneWhole = 0;
    std::uint64_t reference = 0;
    bool same = true;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const int threads = counts[i];
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        Stages best;
        Whole bestWhole, baseWhole;
        for (int r = 0; r < runs; ++r) {
            const QString path = dir.filePath("sweep.eps");
            const Stages f = runStages(configs[advancedConfig], path);
            const Whole w = runWhole(configs[advancedConfig], path, triangles);
            const Whole b = runWhole(configs[baselineConfig], path, triangles);
            if (r == 0) {
                best = f;
                bestWhole = w;
                baseWhole = b;
            }
            keepFastest(best, f);
            bestWhole.ms = std::min(bestWhole.ms, w.ms);
            baseWhole.ms = std::min(baseWhole.ms, b.ms);
            bestWhole.processBytesPerTriangle = std::max(bestWhole.processBytesPerTriangle, w.processBytesPerTriangle);
            baseWhole.processBytesPerTriangle = std::max(baseWhole.processBytesPerTriangle, b.processBytesPerTriangle);
            if (!reference)
                reference = f.hash;
            same = same && f.hash == reference && w.hash == reference;
        }
        if (i == 0) {
            one = best;
            oneWhole = bestWhole.ms;
        }
        std::printf("%7d %6.1f ms %6.1f ms %6.1f ms %7.1f ms %6.1f ms | %7.1f ms %7.1f ms %6.2f %7.0f %8s %8s | sort "
                    "x%.2f, visibility x%.2f, whole x%.2f\n",
                    threads, best.captureMs, best.parseMs, best.sortMs, best.visibilityMs, best.exportMs,
                    bestWhole.ms, baseWhole.ms, bestWhole.ms / baseWhole.ms, bestWhole.bytesPerTriangle,
                    processFigure(bestWhole.processBytesPerTriangle).c_str(),
                    processFigure(baseWhole.processBytesPerTriangle).c_str(), one.sortMs / best.sortMs,
                    one.visibilityMs / best.visibilityMs, oneWhole / bestWhole.ms);
        std::fflush(stdout);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(all);
    std::printf("B/tri: peak heap above the feedback buffer, first best-quality run; proc B/t and unsorted: the "
                "largest peak memory of the whole process above idle of the best-quality and unsorted runs\n");
    std::printf("Every thread count wrote the file of the first (%016llx): %s\n",
                static_cast<unsigned long long>(reference), same ? "yes" : "NO");
    return same ? 0 : 1;
}

// Best quality and the unsorted export at 110,592 and at 983,040 triangles:
// the fastest of N staged and whole runs of each, and how each stage grows,
// as the exponent e of growth = (triangle ratio)^e (an n log n stage gives
// 1.08 here, a linear one 1).
int growth(QStringList args, QTemporaryDir& dir)
{
    bool ok = true;
    const int runs = takeOption(args, "--runs", "3", ok).toInt();
    const int maxThreads = takeOption(args, "--max-threads", "0", ok).toInt();
    if (!ok || runs < 1 || maxThreads < 0) {
        std::fprintf(stderr, "usage: bench_vectorial --growth [--runs N] [--max-threads N]\n");
        return 2;
    }
    if (maxThreads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(maxThreads);
    printMachine();
    std::printf("Adv. topological, hidden removed, against no sorting, hidden kept; %d threads, fastest of %d runs\n",
                QThreadPool::globalInstance()->maxThreadCount(), runs);
    const toriscene::Size sizes[] = {toriscene::large, toriscene::Size{12, 256, 160}};
    Stages stages[2];
    Whole best[2], base[2];
    int triangles[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        currentSize = sizes[k];
        triangles[k] = toriscene::triangleCount(sizes[k]);
        const QString path = dir.filePath("growth.eps");
        runWhole(configs[baselineConfig], path, triangles[k]);
        for (int r = 0; r < runs; ++r) {
            const Stages f = runStages(configs[advancedConfig], path);
            const Whole w = runWhole(configs[advancedConfig], path, triangles[k]);
            const Whole b = runWhole(configs[baselineConfig], path, triangles[k]);
            if (r == 0) {
                stages[k] = f;
                best[k] = w;
                base[k] = b;
                continue;
            }
            keepFastest(stages[k], f);
            best[k].ms = std::min(best[k].ms, w.ms);
            base[k].ms = std::min(base[k].ms, b.ms);
            best[k].processBytesPerTriangle = std::max(best[k].processBytesPerTriangle, w.processBytesPerTriangle);
        }
        std::printf("%9d triangles: capture %7.1f ms, parse %7.1f ms, sort %8.1f ms, visibility %7.1f ms, "
                    "export %7.1f ms | best %8.1f ms, unsorted %7.1f ms, ratio %.2f, process %.0f B/tri\n",
                    triangles[k], stages[k].captureMs, stages[k].parseMs, stages[k].sortMs, stages[k].visibilityMs,
                    stages[k].exportMs, best[k].ms, base[k].ms, best[k].ms / base[k].ms,
                    best[k].processBytesPerTriangle);
        std::fflush(stdout);
    }
    const double n = std::log(double(triangles[1]) / double(triangles[0]));
    auto e = [n](double a, double b) { return a > 0 && b > 0 ? std::log(b / a) / n : 0.0; };
    std::printf("exponents: capture %.2f, parse %.2f, sort %.2f, visibility %.2f, export %.2f, best %.2f, "
                "unsorted %.2f\n",
                e(stages[0].captureMs, stages[1].captureMs), e(stages[0].parseMs, stages[1].parseMs),
                e(stages[0].sortMs, stages[1].sortMs), e(stages[0].visibilityMs, stages[1].visibilityMs),
                e(stages[0].exportMs, stages[1].exportMs), e(best[0].ms, best[1].ms), e(base[0].ms, base[1].ms));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "bench_vectorial: no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    QOpenGLFramebufferObject fbo(toriscene::width, toriscene::height,
                                 QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    QTemporaryDir dir;

    if (!args.isEmpty() && args.front() == "--profile")
        return profile(args, dir);
    if (!args.isEmpty() && args.front() == "--threads")
        return threadSweep(args, dir);
    if (!args.isEmpty() && args.front() == "--growth")
        return growth(args, dir);

    const bool quick = args.removeAll("--quick") > 0;
    std::vector<std::pair<const char*, toriscene::Size>> sizes;
    for (const auto& s : {std::make_pair("small", toriscene::small), std::make_pair("medium", toriscene::medium),
                          std::make_pair("large", toriscene::large)})
        if (args.contains(s.first) || (args.isEmpty() && (!quick || s.second.k != toriscene::large.k)))
            sizes.push_back(s);

    printMachine();
    std::fflush(stdout);

    bool sameFiles = true;
    std::vector<SceneResult> results;
    for (const auto& s : sizes) {
        SceneResult res;
        res.name = s.first;
        res.size = s.second;
        res.triangles = toriscene::triangleCount(s.second);
        currentSize = s.second;
        // Warms up OpenGL, and grows the feedback buffers to the scene's size.
        runStages(configs[baselineConfig], dir.filePath("warmup.eps"));
        runWhole(configs[baselineConfig], dir.filePath("warmup.eps"), res.triangles);
    
        std::printf("\nScene %s (k, nu, nv) = (%d, %d, %d): %d triangles, %d x %d\n", s.first, s.second.k,
                    s.second.nu, s.second.nv, res.triangles, toriscene::width, toriscene::height);
        std::printf("%-16s %-7s %8s %8s %9s %9s %8s %9s | %9s %7s %8s | %7s %7s %7s %9s %7s %16s\n", "sort",
                    "hidden", "capture", "parse", "sort", "visibility", "export", "stages", "OmbrexRun", "B/tri",
                    "proc B/t", "parsed", "sorted", "written", "file (kB)", "B/prim", "file hash");
        for (int c = 0; c < configCount; ++c) {
            const QString staged = dir.filePath("staged.eps"), direct = dir.filePath("direct.eps");
            const Stages f = runStages(configs[c], staged);
            const Whole w = runWhole(configs[c], direct, res.triangles);
            res.stages[c] = f;
            res.whole[c] = w;
            res.bestMs[c] = 0;
            std::printf("%-16s %-7s %5.1f ms %5.1f ms %6.1f ms %6.1f ms %5.1f ms %6.1f ms | %6.1f ms %7.0f %8s | "
                        "%7zu %7zu %7zu %9.0f %7.1f %016llx%s\n",
                        sortName(configs[c].sort), configs[c].hidden ? "removed" : "kept", f.captureMs, f.parseMs,
                        f.sortMs, f.visibilityMs, f.exportMs, f.totalMs(), w.ms, w.bytesPerTriangle,
                        processFigure(w.processBytesPerTriangle).c_str(), f.parsed,
                        f.sorted, f.written, f.fileBytes / 1024.0,
                        f.written ? double(f.fileBytes) / double(f.written) : 0.0,
                        static_cast<unsigned long long>(f.hash), w.hash == f.hash ? "" : "  OmbrexRun DIFFERS");
            if (w.hash != f.hash)
                sameFiles = false;
            std::fflush(stdout);
            QFile::remove(staged);
            QFile::remove(direct);
        }
        // The cycles the advanced topological sort met and what broke them
        // (the same with and without hidden-part removal, which comes after).
        const TopologicalSortMethod::CycleCounts& cycles = res.stages[advancedConfig].cycles;
        std::printf("Cycles of the adv. topological sort: %zu met, broken %zu by the first polygon's plane, %zu by "
                    "another polygon's plane, %zu by cutting along all planes, %zu left\n",
                    cycles.met, cycles.brokenByFirstPlane, cycles.brokenByOtherPlane, cycles.brokenByAllPlanes,
                    cycles.left);

        // The fastest of a few whole runs of the targets' configurations,
        // interleaved.
        const bool isMedium = s.second.k == toriscene::medium.k && s.second.nu == toriscene::medium.nu;
        const bool isLarge = s.second.k == toriscene::large.k;
        if (isMedium || isLarge) {
            std::vector<int> timed = {baselineConfig, advancedConfig};
            if (isMedium)
                timed.push_back(bspConfig);
            // The medium runs are short and cheap: more of them.
            const int rounds = isMedium ? 5 : 3;
            for (int c : timed)
                res.bestMs[c] = res.whole[c].ms;
            Stages& best = res.stages[advancedConfig];
            for (int r = 1; r < rounds; ++r) {
                for (int c : timed) {
                    const QString path = dir.filePath("timed.eps");
                    const Whole w = runWhole(configs[c], path, res.triangles);
                    res.bestMs[c] = std::min(res.bestMs[c], w.ms);
                    QFile::remove(path);
                }
                // The stages of target 2, the fastest of each.
                const QString path = dir.filePath("timed.eps");
                const Stages f = runStages(configs[advancedConfig], path);
                QFile::remove(path);
                keepFastest(best, f);
            }
            std::printf("Fastest of %d whole runs:", rounds);
            for (int c : timed)
                std::printf("  %s, hidden %s: %.1f ms;", sortName(configs[c].sort),
                            configs[c].hidden ? "removed" : "kept", res.bestMs[c]);
            std::printf("\n");
            std::printf("Fastest stages of %d staged runs, adv. topological, hidden removed: capture %.1f ms, parse "
                        "%.1f ms, sort %.1f ms, visibility %.1f ms, export %.1f ms\n",
                        rounds, best.captureMs, best.parseMs, best.sortMs, best.visibilityMs, best.exportMs);
        }
        results.push_back(res);
    }

    // The targets.
    const SceneResult* medium = nullptr;
    const SceneResult* large = nullptr;
    for (const SceneResult& r : results) {
        if (r.size.k == toriscene::medium.k && r.size.nu == toriscene::medium.nu)
            medium = &r;
        if (r.size.k == toriscene::large.k)
            large = &r;
    }
    std::printf("\nTargets\n");
    if (medium) {
        const double ratio = medium->bestMs[advancedConfig] / medium->bestMs[baselineConfig];
        std::printf("Target 1: advanced topological sort + hidden-part removal, %d triangles: %.1f ms = %.2fx the "
                    "run without sorting or optimizer (%.1f ms); limit 10x: %s\n",
                    medium->triangles, medium->bestMs[advancedConfig], ratio, medium->bestMs[baselineConfig],
                    verdict(ratio <= 10.0));
    } else {
        std::printf("Target 1: not measured (needs the medium scene)\n");
    }
    if (medium && large) {
        const double growth = large->bestMs[advancedConfig] / medium->bestMs[advancedConfig];
        const double n = double(large->triangles) / medium->triangles;
        const Stages& a = medium->stages[advancedConfig];
        const Stages& b = large->stages[advancedConfig];
        const struct
        {
            const char* name;
            double from, to;
        } stages[] = {{"capture", a.captureMs, b.captureMs}, {"parse", a.parseMs, b.parseMs},
                      {"sort", a.sortMs, b.sortMs}, {"visibility", a.visibilityMs, b.visibilityMs},
                      {"export", a.exportMs, b.exportMs}};
        bool quadratic = false;
        std::printf("Target 2: stage growth %d -> %d triangles (x%.2f), as (triangle ratio)^exponent:\n",
                    medium->triangles, large->triangles, n);
        for (const auto& st : stages) {
            const double g = st.to / st.from;
            const double e = exponent(g, n);
            // Stages under 20 ms are dominated by fixed costs and noise.
            const bool counts = st.to >= 20.0;
            if (counts && e >= 1.5)
                quadratic = true;
            std::printf("          %-10s %8.1f ms -> %8.1f ms  x%5.2f  exponent %.2f%s\n", st.name, st.from,
                        st.to, g, e, counts ? "" : " (too short to judge)");
        }
        std::printf("Target 2: advanced topological sort + hidden-part removal, %d -> %d triangles: %.1f ms -> "
                    "%.1f ms = %.2fx; limit 6x, no stage exponent 1.5 or more: %s\n",
                    medium->triangles, large->triangles, medium->bestMs[advancedConfig],
                    large->bestMs[advancedConfig], growth, verdict(growth <= 6.0 && !quadratic));
    } else {
        std::printf("Target 2: not measured (needs the medium and large scenes)\n");
    }
    for (const SceneResult& r : results) {
        const Stages& f = r.stages[advancedConfig];
        const double perPrimitive = f.written ? double(f.fileBytes) / double(f.written) : 0.0;
        std::printf("Target 3: advanced topological sort + hidden-part removal, %d triangles: %zu primitives "
                    "written (%zu after the sort), %.1f bytes of EPS per primitive; limits %d primitives, 150 "
                    "bytes: %s\n",
                    r.triangles, f.written, f.sorted, perPrimitive, r.triangles,
                    verdict(f.written <= std::size_t(r.triangles) && perPrimitive <= 150.0));
    }
    if (medium) {
        const double ratio = medium->bestMs[bspConfig] / medium->bestMs[baselineConfig];
        std::printf("Target 4: BSP sort, %d triangles: %.1f ms = %.2fx the run without sorting (%.1f ms), %zu "
                    "primitives written (cut pieces included, %.2f per triangle); limit 30x: %s\n",
                    medium->triangles, medium->bestMs[bspConfig], ratio, medium->bestMs[baselineConfig],
                    medium->stages[bspConfig].written,
                    double(medium->stages[bspConfig].written) / medium->triangles, verdict(ratio <= 30.0));
    } else {
        std::printf("Target 4: not measured (needs the medium scene)\n");
    }
    for (const SceneResult& r : results) {
        double worst = 0;
        int worstConfig = 0;
        for (int c = 0; c < configCount; ++c)
            if (r.whole[c].bytesPerTriangle > worst) {
                worst = r.whole[c].bytesPerTriangle;
                worstConfig = c;
            }
        std::printf("Target 5: peak heap above the feedback buffer, %d triangles, bytes per triangle:", r.triangles);
        for (int c = 0; c < configCount; ++c)
            std::printf(" %s/%s %.0f;", sortName(configs[c].sort), configs[c].hidden ? "removed" : "kept",
                        r.whole[c].bytesPerTriangle);
        std::printf(" worst %s/%s; limit 400: %s\n", sortName(configs[worstConfig].sort),
                    configs[worstConfig].hidden ? "removed" : "kept", verdict(worst <= 400.0));
    }
    if (!sameFiles)
        std::printf("ERROR: OmbrexRun and the staged run wrote different files\n");
    return sameFiles ? 0 : 1;
}

// Speed of the defect-removal engine on a full 35 mm frame at 4000 dpi:
// 5,328 x 7,920 RGBI pixels of 16 bits with dust and scratches, through
// the statistics pass and the correction pass, driven through the row
// queues as the scanner library drives them. Prints megapixels per second
// for each pass, the defect-fill quality and the peak memory.
//   dvex_bench [width height]        the library's own synthetic frame
//   dvex_bench --noise LEVELS [width height]   the same with sensor noise
//       of +-LEVELS on every sample of the clean and the dusty frame, as a
//       full-resolution scan has it (dense small candidates)
//   dvex_bench --bands N ...         the correction pass in N column bands
//       (1: the one-band form; default: the engine's choice)
//   dvex_bench --scene SCENE         a 4000 dpi frame of the simulated
//       scanner's film: chart, photo, or a photograph's name
//   dvex_bench --raw FILE WIDTH HEIGHT   an image as the scanner library
//       hands it to the engine (its "RGBDRaw" dump: R, G, B, IR of 16
//       bits per pixel); no quality figures, as it has no clean reference
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "CDVEXThreadQuentarPtz8.h"
#include "../tests/SyntheticFrame.h"
#if defined(DVEX_BENCH_FILM_SCENES)
#include "FilmFrame.h"
#endif

namespace {

double PeakMegabytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0.0;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#endif
}

struct PassTimes {
    double statistics = 0.0;
    double correction = 0.0;
    // Processor time of this process: less disturbed by other work on a
    // shared machine (on Windows the runtime's clock counts wall time).
    double statisticsCpu = 0.0;
    double correctionCpu = 0.0;
    bool completed = false;
    int32_t bands = 1;
};

// One run over the frame: statistics pass, then correction, with input
// strips of 64 rows and output strips of 64 rows held as windows of whole
// images. The pass boundary is seen through the engine's pass number.
PassTimes RunFrame(CDVEXThread& engine, const SyntheticFrame& f, std::vector<uint16_t>& output) {
    using Clock = std::chrono::steady_clock;
    DVEXInitRecord r{};
    r.inputFormat = DVEX_INPUT_RGB_INFRARED;
    r.outputFormat = DVEX_OUTPUT_RGB;
    r.bitsPerSample = 16;
    r.inputInterleaved = 1;
    r.outputInterleaved = 1;
    r.width = uint32_t(f.width);
    r.height = uint32_t(f.height);
    // The statistics pass keeps the whole image queued: at most 100 buffers.
    r.inputBufferRows = 128;
    r.outputBufferRows = 64;
    r.statisticsPass = 1;
    r.afterStatistics = 1;
    r.resolution = 4000;
    r.bytesPerSample = 2;
    r.recordSize = DVEX_INIT_RECORD_SIZE;
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    PassTimes times;
    const int32_t code = engine.SetUp(&r, &result);
    if (code != 0) {
        std::printf("set-up refused: %d\n", code);
        return times;
    }
    if (engine.Begin(result.minInputBuffers, result.minOutputBuffers) != 0) return times;
    times.bands = engine.ActiveBands();
    output.assign(size_t(f.width) * f.height * 3, 0);
    uint8_t* in = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(f.dirty.data()));
    uint8_t* out = reinterpret_cast<uint8_t*>(output.data());
    uint32_t nextIn = 0, nextOut = 0;
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    std::clock_t cpuPassTwo = cpuStart;
    auto passTwo = start;
    bool inPassTwo = false;
    while (true) {
        void* table[8] = {};
        while (engine.NeedInputBuff()) {
            uint8_t* base = in + size_t(nextIn) * result.inputBufferBytes;
            for (int k = 0; k < 4; ++k) table[k] = base + 2 * k;
            if (!engine.QueueInputBuff(table)) break;
            ++nextIn;
        }
        while (engine.NeedOutputBuff()) {
            uint8_t* base = out + size_t(nextOut) * result.outputBufferBytes;
            for (int k = 0; k < 3; ++k) table[k] = base + 2 * k;
            table[3] = nullptr;
            if (!engine.QueueOutputBuff(table)) break;
            ++nextOut;
        }
        if (engine.Process() != 0) break;
        if (!inPassTwo && engine.Pass() == 2) {
            inPassTwo = true;
            passTwo = Clock::now();
            cpuPassTwo = std::clock();
        }
        void* back[8];
        while (engine.DequeueOutputBuff(back)) {}
        while (engine.DequeueInputBuff(back)) {}
        if (engine.Complete()) {
            times.completed = true;
            break;
        }
    }
    const auto end = Clock::now();
    const std::clock_t cpuEnd = std::clock();
    times.statisticsCpu = double(cpuPassTwo - cpuStart) / CLOCKS_PER_SEC;
    times.correctionCpu = double(cpuEnd - cpuPassTwo) / CLOCKS_PER_SEC;
    engine.End();
    times.statistics = std::chrono::duration<double>(passTwo - start).count();
    times.correction = std::chrono::duration<double>(end - passTwo).count();
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    SyntheticFrame::Options o;
    o.width = 5328;
    o.height = 7920;
    o.specks = 4000;
    o.scratches = 12;
    o.seed = 11;
    int32_t noise = 0;
    int32_t bands = 0;
    while (argc > 2 && (std::string(argv[1]) == "--noise" || std::string(argv[1]) == "--bands")) {
        (std::string(argv[1]) == "--noise" ? noise : bands) = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    const bool scene = argc > 2 && std::string(argv[1]) == "--scene";
    const bool raw = argc > 4 && std::string(argv[1]) == "--raw";
    if (argc > 2 && !scene && !raw) {
        o.width = std::atoi(argv[1]);
        o.height = std::atoi(argv[2]);
    }
    SyntheticFrame f;
    if (raw) {
        o.width = std::atoi(argv[3]);
        o.height = std::atoi(argv[4]);
        const size_t pixels = size_t(std::max(o.width, 0)) * size_t(std::max(o.height, 0));
        f.width = o.width;
        f.height = o.height;
        f.dirty.resize(pixels * 4);
        std::FILE* file = std::fopen(argv[2], "rb");
        const bool read = file && pixels && std::fread(f.dirty.data(), 8, pixels, file) == pixels;
        if (file) std::fclose(file);
        if (!read) {
            std::printf("%s does not hold %d x %d RGBI pixels\n", argv[2], o.width, o.height);
            return 1;
        }
        f.clean = f.dirty;
        f.defect.assign(pixels, 0);
        std::printf("image %s, %d x %d RGBI 16-bit\n", argv[2], o.width, o.height);
    } else if (scene) {
#if defined(DVEX_BENCH_FILM_SCENES)
        // A colour negative as the scanner delivers it: film, dust and
        // hairs against the same film without them.
        tvx::film::FilmFrame film;
        std::string error;
        if (!tvx::film::MakeFilmFrame(argv[2], tvx::film::FilmSpec{}, 4000, false, &film, &error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
        o.width = int32_t(film.width);
        o.height = int32_t(film.height);
        f.width = o.width;
        f.height = o.height;
        f.dirty = std::move(film.film);
        f.clean = std::move(film.clean);
        f.defect = std::move(film.defect);
        std::printf("scene %s of the simulated scanner's film, colour negative, 4000 dpi\n",
                    film.scene.c_str());
#else
        std::printf("built without the simulated scanner's film\n");
        return 1;
#endif
    } else {
        std::printf("frame %d x %d RGBI 16-bit, %d specks, %d scratches\n", o.width, o.height,
                    o.specks, o.scratches);
        f = SyntheticFrame::Make(o);
    }
    if (noise > 0) {
        std::printf("sensor noise +-%d levels\n", noise);
        uint32_t state = 7;
        for (size_t i = 0; i < f.dirty.size(); ++i) {
            const int32_t n = int32_t(SyntheticFrame::Next(state) % uint32_t(2 * noise + 1)) - noise;
            f.clean[i] = SyntheticFrame::Clamp(double(f.clean[i]) + n);
            f.dirty[i] = SyntheticFrame::Clamp(double(f.dirty[i]) + n);
        }
    }
    std::unique_ptr<CDVEXThread> engine(new CDVEXThreadQuentarPtz8);
    if (!engine || !engine->Construct()) return 1;
    engine->SetBandCount(bands);
    std::vector<uint16_t> output;
    const PassTimes t = RunFrame(*engine, f, output);
    if (!t.completed) {
        std::printf("run did not complete\n");
        return 1;
    }
    const double megapixels = double(o.width) * o.height / 1e6;
    std::printf("statistics pass: %.3f s, %.1f Mpixel/s (processor time %.3f s, %.1f Mpixel/s)\n",
                t.statistics, megapixels / t.statistics, t.statisticsCpu,
                megapixels / t.statisticsCpu);
    std::printf("correction pass in %d column bands (%u processors)\n", t.bands,
                std::thread::hardware_concurrency());
    std::printf("correction pass: %.3f s, %.1f Mpixel/s (processor time %.3f s, %.1f Mpixel/s)\n",
                t.correction, megapixels / t.correction, t.correctionCpu,
                megapixels / t.correctionCpu);
    std::printf("both passes:     %.3f s\n", t.statistics + t.correction);

    if (raw) {
        // The share of pixels the engine changed beyond the density round
        // trip's rounding (any channel by more than a few levels).
        size_t changed = 0;
        for (size_t i = 0; i < f.defect.size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(output[i * 3 + k]) - int(f.dirty[i * 4 + k])) > 8) {
                    ++changed;
                    break;
                }
        std::printf("pixels changed by more than 8 levels: %.2f %%\n",
                    100.0 * double(changed) / double(f.defect.size()));
        return 0;
    }
    double before = 0, after = 0, outside = 0;
    size_t inside = 0, clean = 0;
    for (size_t i = 0; i < f.defect.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const double ref = f.clean[i * 4 + k];
            if (f.defect[i]) {
                before += std::fabs(f.dirty[i * 4 + k] - ref);
                after += std::fabs(output[i * 3 + k] - ref);
                ++inside;
            } else {
                outside += std::fabs(output[i * 3 + k] - ref);
                ++clean;
            }
        }
    std::printf("mean error in defects: %.0f -> %.0f levels; elsewhere %.2f levels\n",
                before / double(inside), after / double(inside), outside / double(clean));
    uint64_t checksum = 1469598103934665603u;  // FNV-1a of the output samples
    for (const uint16_t v : output) checksum = (checksum ^ v) * 1099511628211u;
    std::printf("output checksum: %016llx\n", static_cast<unsigned long long>(checksum));
    std::printf("peak memory: %.0f MB (frame, reference and output images included: %.0f MB)\n",
                PeakMegabytes(), double(f.clean.size() + f.dirty.size() + output.size()) * 2.0 / 1048576.0);
    return 0;
}

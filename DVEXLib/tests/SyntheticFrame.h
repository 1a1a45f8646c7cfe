// Synthetic 16-bit RGBI film frames with known dust and scratches, and the
// clean frame they were made from, for the run tests and the benchmark.
// Everything follows from the seed, so a frame is the same on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

struct SyntheticFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> clean;   // interleaved R, G, B, I
    std::vector<uint16_t> dirty;   // the same with the defects
    std::vector<uint8_t> defect;   // 1 where a defect blocks light

    struct Options {
        int32_t width = 256;
        int32_t height = 192;
        uint32_t seed = 1;
        int32_t specks = 40;           // round dust specks
        double speckRadius = 0.8;          // smallest radius, pixels
        double speckRadiusSpan = 3.2;      // radii reach speckRadius + this
        double speckTransmission = 0.1;    // least light a speck lets through
        double speckTransmissionSpan = 0.4;
        int32_t scratches = 3;         // long thin scratches
        double leak = 0.1;             // red-to-infrared leak, as a density slope
        double infraredBase = 0.86;    // clean film's infrared, fraction of full scale
    };

    static uint32_t Next(uint32_t& state) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    static double Uniform(uint32_t& state) { return (Next(state) & 0xFFFFFF) / 16777216.0; }

    // Density of the library's scale for 16-bit samples.
    static double Density(double v) { return 65535.0 / std::log10(65536.0) * std::log10(1.0 + v); }
    static double Linear(double d) {
        return std::pow(10.0, d / (65535.0 / std::log10(65536.0))) - 1.0;
    }

    // The clean picture and the generator's state after it, which follow
    // from the size, the seed and the infrared settings alone.
    struct Picture {
        Options made;  // of these, only the five Fits compares count
        std::vector<uint16_t> clean;
        uint32_t state = 0;
        bool Fits(const Options& o) const {
            return !clean.empty() && made.width == o.width && made.height == o.height &&
                   made.seed == o.seed && made.leak == o.leak && made.infraredBase == o.infraredBase;
        }
    };

    static SyntheticFrame Make(const Options& o) {
        SyntheticFrame f;
        f.width = o.width;
        f.height = o.height;
        const size_t pixels = size_t(o.width) * size_t(o.height);
        f.defect.assign(pixels, 0);
        // Tests that vary only the defects make the same picture again and
        // again, several runtime logarithms, powers and sines per pixel
        // (x87 routines, which the 32-bit tests' emulated processor runs
        // some ninety times slower): the last one is kept.
        static std::mutex lock;
        static Picture last;
        uint32_t state;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!last.Fits(o)) last = MakePicture(o);
            f.clean = last.clean;
            state = last.state;
        }
        // Defects block light in every channel alike.
        std::vector<float> transmission(pixels, 1.0f);
        for (int32_t i = 0; i < o.specks; ++i) {
            const double cx = 4 + Uniform(state) * (o.width - 8);
            const double cy = 4 + Uniform(state) * (o.height - 8);
            const double radius = o.speckRadius + Uniform(state) * o.speckRadiusSpan;
            const float t = float(o.speckTransmission + Uniform(state) * o.speckTransmissionSpan);
            for (int32_t y = int32_t(cy - radius); y <= int32_t(cy + radius) + 1; ++y)
                for (int32_t x = int32_t(cx - radius); x <= int32_t(cx + radius) + 1; ++x) {
                    if (x < 0 || y < 0 || x >= o.width || y >= o.height) continue;
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
                    float& cell = transmission[size_t(y) * o.width + x];
                    cell = std::min(cell, t);
                }
        }
        for (int32_t i = 0; i < o.scratches; ++i) {
            const double x0 = Uniform(state) * o.width;
            const double slope = (Uniform(state) - 0.5) * 0.3;
            const float t = float(0.25 + Uniform(state) * 0.3);
            const int32_t y0 = int32_t(Uniform(state) * o.height * 0.3);
            const int32_t y1 = y0 + int32_t(o.height * 0.6);
            for (int32_t y = y0; y < std::min(y1, o.height); ++y) {
                const int32_t x = int32_t(x0 + slope * (y - y0));
                for (int32_t dx = 0; dx < 2; ++dx) {
                    if (x + dx < 0 || x + dx >= o.width) continue;
                    float& cell = transmission[size_t(y) * o.width + x + dx];
                    cell = std::min(cell, t);
                }
            }
        }
        f.dirty = f.clean;
        for (size_t i = 0; i < pixels; ++i) {
            if (transmission[i] >= 1.0f) continue;
            f.defect[i] = 1;
            for (int k = 0; k < 4; ++k) f.dirty[i * 4 + k] = Clamp(f.clean[i * 4 + k] * transmission[i]);
        }
        return f;
    }

    // A picture: smooth colour fields with some edges and texture.
    static Picture MakePicture(const Options& o) {
        Picture f;
        f.made = o;
        f.clean.resize(size_t(o.width) * size_t(o.height) * 4);
        uint32_t state = o.seed * 2654435761u + 12345u;
        if (state == 0) state = 1;
        const double meanRed = Density(20000.0);
        for (int32_t y = 0; y < o.height; ++y) {
            for (int32_t x = 0; x < o.width; ++x) {
                const double u = double(x) / o.width, v = double(y) / o.height;
                const double wave = std::sin(6.0 * u + 2.0 * v) * std::cos(4.0 * v - u);
                const double block = ((x / 24 + y / 24) % 3) * 0.12;
                const double texture = (Uniform(state) - 0.5) * 0.02;
                const double r = 20000.0 * (1.0 + 0.6 * wave + block + texture);
                const double g = 16000.0 * (1.0 + 0.5 * std::sin(5.0 * v + 3.0 * u) + block + texture);
                const double b = 12000.0 * (1.0 + 0.4 * std::cos(7.0 * u) + 0.5 * block + texture);
                // Clean film's infrared: a slow lamp fall-off, the red
                // image's leak, a little noise. The fall-off spreads
                // over thousands of pixels, as on a whole 35 mm frame.
                const double cx = (x - 0.5 * o.width) / 3000.0, cy = y / 3000.0;
                double ir = o.infraredBase * 65535.0 * (1.0 - 0.04 * cx * cx - 0.02 * cy);
                ir *= 1.0 + (Uniform(state) - 0.5) * 0.002;
                if (o.leak != 0.0) ir = Linear(Density(ir) + o.leak * (Density(r) - meanRed));
                uint16_t* p = &f.clean[(size_t(y) * o.width + x) * 4];
                p[0] = Clamp(r);
                p[1] = Clamp(g);
                p[2] = Clamp(b);
                p[3] = Clamp(ir);
            }
        }
        f.state = state;
        return f;
    }

    static uint16_t Clamp(double v) { return uint16_t(std::clamp(v + 0.5, 0.0, 65535.0)); }
};

// The FFT correlator against a correlation summed bin by bin.
#include "sync/correlator.h"

#include "naive_correlation.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::vector<CueSpan> randomSpans(int count, quint32 seed, double from)
{
    QRandomGenerator random(seed);
    std::vector<CueSpan> spans;
    double t = from;
    for (int i = 0; i < count; ++i) {
        // Some cues end where they start, or before.
        const double length = random.bounded(6) == 0 ? -random.bounded(1.0) : 0.3 + random.bounded(4.0);
        // Now and then two cues overlap: their coverage adds up.
        const double next = random.bounded(5) == 0 ? t + 0.5 * length : t + length + random.bounded(6.0);
        spans.push_back({t, t + length, true});
        t = next;
    }
    return spans;
}

// The best lag of a correlation summed bin by bin, and its score: lag k
// puts input bin i against reference bin i + k, circularly.
struct NaivePeak
{
    int lag = 0;
    double score = 0;
};

NaivePeak naivePeak(const std::vector<double> &referenceBins, const std::vector<double> &bins, int latestLag)
{
    const int length = int(bins.size());
    const std::vector<double> sums = naiveCorrelation(referenceBins, bins);
    NaivePeak peak;
    double best = -1;
    for (int k = 0; k < length; ++k) {
        const double sum = sums[std::size_t(k)];
        if (sum > best + 1e-9) {
            best = sum;
            peak.lag = k <= latestLag ? k : k - length;
        }
    }
    peak.score = best / std::sqrt(energyOf(referenceBins) * energyOf(bins));
    return peak;
}

// Each input alone, and each two at once (the second in the other slot),
// against the naive correlation.
TEST(Correlator, AgreesWithTheCorrelationSummedBinByBin)
{
    const int length = 1024;
    const double step = 1.5;
    const std::vector<CueSpan> reference = randomSpans(150, 1, 20);
    const std::vector<double> referenceBins = naiveRaster(reference, 1, 0, step, length);
    const int latestLag = 700;
    const struct
    {
        quint32 seed;
        double speed;
        double from;
    } inputs[] = {{1, 1, 20 - 60}, {1, 1, 20 + 90}, {1, 1.02, 20}, {2, 1, 0}, {3, 0.97, 300}};
    std::vector<std::vector<CueSpan>> spans;
    std::vector<NaivePeak> expected;
    for (const auto &in : inputs) {
        spans.push_back(randomSpans(150, in.seed, in.from));
        expected.push_back(naivePeak(referenceBins, naiveRaster(spans.back(), in.speed, 0, step, length), latestLag));
    }
    Correlator correlator(length);
    ASSERT_EQ(correlator.length(), length);
    const double referenceEnergy = correlator.rasterize(reference, 1, 0, step);
    EXPECT_NEAR(referenceEnergy, energyOf(referenceBins), 1e-6);
    correlator.takeReference(referenceEnergy);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        const double energy = correlator.rasterize(spans[i], inputs[i].speed, 0, step);
        EXPECT_NEAR(energy, energyOf(naiveRaster(spans[i], inputs[i].speed, 0, step, length)), 1e-6);
        int lag = 0;
        const double score = correlator.correlate(energy, latestLag, &lag);
        EXPECT_EQ(lag, expected[i].lag);
        EXPECT_NEAR(score, expected[i].score, 1e-9);

        const std::size_t j = (i + 1) % spans.size();
        const double energies[2] = {
                correlator.rasterize(spans[i], inputs[i].speed, 0, step, Correlator::Slot::First),
                correlator.rasterize(spans[j], inputs[j].speed, 0, step, Correlator::Slot::Second)};
        int lags[2];
        double scores[2];
        correlator.correlateTwo(energies, latestLag, lags, scores);
        EXPECT_EQ(lags[0], expected[i].lag);
        EXPECT_NEAR(scores[0], expected[i].score, 1e-9);
        EXPECT_EQ(lags[1], expected[j].lag);
        EXPECT_NEAR(scores[1], expected[j].score, 1e-9);
    }
    // An empty raster beside a full one scores 0 and leaves the other's alone.
    const double energies[2] = {correlator.rasterize({}, 1, 0, step, Correlator::Slot::First),
                                correlator.rasterize(spans[3], inputs[3].speed, 0, step, Correlator::Slot::Second)};
    int lags[2];
    double scores[2];
    correlator.correlateTwo(energies, latestLag, lags, scores);
    EXPECT_EQ(scores[0], 0);
    EXPECT_EQ(lags[1], expected[3].lag);
    EXPECT_NEAR(scores[1], expected[3].score, 1e-9);
}

TEST(Correlator, ShiftedCopyPeaksAtItsShift)
{
    const std::vector<CueSpan> reference = randomSpans(300, 4, 10);
    Correlator correlator(2048);
    correlator.takeReference(correlator.rasterize(reference, 1, 0, 1));
    for (const int shift : {-40, 0, 37, 90}) {
        std::vector<CueSpan> input;
        for (const CueSpan &s : reference)
            input.push_back({s.start - shift, s.end - shift, true});
        int lag = 0;
        // From the input's own origin: the copy lies `shift` bins before.
        const double score = correlator.correlate(correlator.rasterize(input, 1, -100, 1), 1500, &lag);
        EXPECT_EQ(lag, shift - 100) << shift;
        EXPECT_GT(score, 0.9) << shift;
    }
    int lag = 7;
    EXPECT_EQ(correlator.correlate(correlator.rasterize({}, 1, 0, 1), 1500, &lag), 0);
}

TEST(Correlator, RasterHoldsBothFilesFromTheirFirstCues)
{
    const std::vector<CueSpan> reference = {{100, 102, true}, {500, 501, true}, {3000, 3010, true}};
    const std::vector<CueSpan> input = {{-50, -49, true}, {1950, 1951, true}};
    const Raster r = rasterFor(reference, input, 1.05);
    EXPECT_EQ(r.referenceStart, 100);
    EXPECT_EQ(r.inputStart, -50);
    EXPECT_EQ(r.inputLength, 2001);
    // 2910 s of reference and 1.05 * 2001 s of input, with room to spare,
    // in the longest raster: its bins grow beyond a second.
    EXPECT_EQ(r.length, 4096);
    EXPECT_NEAR(r.step, (2910 + 1.05 * 2001 + 2) / (4096 - 4), 1e-9);
    EXPECT_EQ(r.latestLag, int(2910 / r.step) + 1);
}

} // namespace

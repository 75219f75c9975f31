// The correlation of two trains of starts, by one pair of transforms,
// against the correlation summed bin by bin.
#include "sync/start_correlation.h"

#include "naive_correlation.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

std::vector<CueSpan> randomStarts(int count, quint32 seed, double from)
{
    QRandomGenerator random(seed);
    std::vector<CueSpan> spans;
    double t = from;
    for (int i = 0; i < count; ++i) {
        spans.push_back({t, t + 1 + random.bounded(3.0), true});
        // Now and then two starts less than a pulse apart: their pulses add up.
        t += random.bounded(5) == 0 ? random.bounded(0.4) : 0.2 + random.bounded(6.0);
    }
    return spans;
}

// The pulses of spans [from, to) as the naive raster sees them: cues that
// end where they start.
std::vector<CueSpan> pulses(const std::vector<CueSpan> &spans, std::size_t from, std::size_t to)
{
    std::vector<CueSpan> out;
    for (std::size_t i = from; i < to; ++i)
        out.push_back({spans[i].start, spans[i].start, false});
    return out;
}

TEST(StartCorrelation, AgreesWithTheCorrelationSummedBinByBin)
{
    const int length = 1280; // 5/4 of a power of two, as the rival search uses
    const std::vector<CueSpan> reference = randomStarts(120, 1, 30);
    const struct
    {
        const char *name;
        std::vector<CueSpan> spans;
        std::size_t from;
        std::size_t to;
        double speed;
        double origin;
        double step;
    } cases[] = {
        {"the whole input", randomStarts(100, 2, -50), 0, 100, 1, -60, 0.2},
        {"a stretch of it, faster, in coarser bins", randomStarts(100, 3, 0), 20, 70, 1.04, 5, 0.45},
        {"starts before the first bin and past the last", randomStarts(150, 4, -100), 0, 150, 0.96, -20, 0.2},
    };
    StartCorrelation correlation(length);
    ASSERT_EQ(correlation.length(), length);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StartTrain references{reference, 0, reference.size(), 1, 25};
        ASSERT_TRUE(correlation.correlate(references, {c.spans, c.from, c.to, c.speed, c.origin}, c.step));
        const std::vector<double> naive = naiveCorrelation(
                naiveRaster(pulses(reference, 0, reference.size()), 1, 25, c.step, length),
                naiveRaster(pulses(c.spans, c.from, c.to), c.speed, c.origin, c.step, length));
        for (int k = 0; k < length; ++k)
            ASSERT_NEAR(correlation.at(k), naive[std::size_t(k)], 1e-9) << k;
    }
}

TEST(StartCorrelation, NoPulseInTheBinsIsNoCorrelation)
{
    const std::vector<CueSpan> spans = randomStarts(50, 5, 0);
    StartCorrelation correlation(1024);
    const StartTrain all{spans, 0, spans.size(), 1, 0};
    EXPECT_FALSE(correlation.correlate(all, {spans, 10, 10, 1, 0}, 0.2));
    // Every start of the input after the last bin.
    EXPECT_FALSE(correlation.correlate(all, {spans, 0, spans.size(), 1, -1000}, 0.2));
    EXPECT_FALSE(correlation.correlate({spans, 0, 0, 1, 0}, all, 0.2));
    EXPECT_TRUE(correlation.correlate(all, all, 0.2));
}

} // namespace

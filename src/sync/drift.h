#pragma once

#include <vector>

// A pair of times: an input start and where it belongs, in a part of the
// input with a delay of its own (one speed for all parts).
struct TimedPair
{
    double x;
    double y;
    int part;
};

// The speed the pairs tell, and whether a drift earned it.
struct EarnedSpeed
{
    double speed = 1;  // a standard speed, or the drift
    double median = 1; // the median of the slopes (Theil-Sen)
    double lower = 1;  // Sen's interval for it, at kDriftZ
    double upper = 1;
    bool drift = false; // no standard speed lies within the interval
};

// A free drift must earn its place: the slopes between every two pairs of
// one part, their median and Sen's interval around it (from Kendall's
// statistic, so it widens as the pairs are fewer, closer in time or more
// scattered); 1 when it lies within the interval, else the frame-rate
// ratio nearest the median when it does, else the median is the speed.
// With too few pairs for an interval, the standard nearest `fallback`
// within kMostSpeedChange, else `fallback`.
EarnedSpeed earnedSpeed(std::vector<TimedPair> pairs, const std::vector<double> &standards, double fallback);

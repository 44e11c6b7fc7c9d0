// Two sides of a comparison run interleaved: each round times a batch of
// side a and a batch of side b (which one goes first alternates), and the
// figure is the median of the rounds' ratios a / b, so that a machine that
// gets busier or quieter moves both sides together.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

struct Paired {
    double ratio = 0;   // median of a / b
    double a = 0, b = 0;   // medians, microseconds per run
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Microseconds per run of batch runs of side.
template <class Side>
double TimeBatch(int batch, Side& side) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) side();
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / batch;
}

// The rounds in turns: a and b each take one timing and return it (in
// microseconds, or any unit both share); a goes first in even rounds, b in
// odd ones.
template <class A, class B>
Paired InTurns(int rounds, A&& a, B&& b) {   // the sides are not copied
    std::vector<double> ta, tb, ratios;
    for (int round = 0; round < rounds; ++round) {
        double x, y;
        if (round % 2) {
            y = b();
            x = a();
        } else {
            x = a();
            y = b();
        }
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    return Paired{Median(ratios), Median(ta), Median(tb)};
}

template <class A, class B>
Paired RunPaired(int rounds, int batch, A&& a, B&& b) {   // the sides are not copied
    return InTurns(rounds, [&] { return TimeBatch(batch, a); }, [&] { return TimeBatch(batch, b); });
}

// Rounds from the environment (BENCH_ROUNDS), for a quicker or a steadier run.
inline int Rounds(int fallback) {
    const char* v = std::getenv("BENCH_ROUNDS");
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

inline void Print(const char* what, const Paired& p, const char* aName, const char* bName) {
    std::printf("%-58s %6.2f x   (%s %.1f us, %s %.1f us)\n", what, p.ratio, aName, p.a, bName, p.b);
    std::fflush(stdout);
}

}  // namespace bench

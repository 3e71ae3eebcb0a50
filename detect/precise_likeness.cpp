// The precise detector's likeness to a recording's own spots: the stretches the recording
// repeats are spots whatever the broadcast, so the sound of its other spots is learnt from
// them, against the sound of its unrepeated seconds, and each second is placed between the two.
#include <algorithm>

#include "detect/precise.h"
#include "detect/precise_internal.h"

namespace spl {

namespace {

constexpr float kSpotShare = 0.95f;   // a second this much inside long repeats is a spot to learn from
constexpr double kMaxLikeness = 1.5;  // per second, either way

}  // namespace

std::vector<float> SpotLikeness(const SecondMeasures& measures, const std::vector<float>& spotShare,
                                const PreciseParams& p) {
  const size_t n = measures.z[0].size();
  std::vector<float> like(n + 1, 0.0f);
  double spots[kSecondMeasures], others[kSecondMeasures], apart[kSecondMeasures], distance = 0;
  for (int k = 0; k < kSecondMeasures; ++k) {
    if (measures.z[k].size() != n) return like;
    std::vector<float> a, b;
    for (size_t s = 0; s < n; ++s) {
      float share = s < spotShare.size() ? spotShare[s] : 0.0f;
      if (share >= kSpotShare) {
        a.push_back(measures.z[k][s]);
      } else if (share == 0.0f) {
        b.push_back(measures.z[k][s]);
      }
    }
    if (static_cast<double>(a.size()) < p.spotLikeMinSeconds ||
        static_cast<double>(b.size()) < p.spotLikeMinSeconds) {
      return like;
    }
    spots[k] = Percentile(a, 50.0);
    others[k] = Percentile(b, 50.0);
    apart[k] = spots[k] - others[k];
    distance += apart[k] * apart[k];
  }
  if (distance < p.spotLikeMinSeparation || distance <= 0.0) return like;
  for (size_t s = 0; s < n; ++s) {
    double along = 0;
    for (int k = 0; k < kSecondMeasures; ++k) {
      along += apart[k] * (measures.z[k][s] - 0.5 * (spots[k] + others[k]));
    }
    like[s] = static_cast<float>(std::clamp(along / distance, -kMaxLikeness, kMaxLikeness));
  }
  return like;
}

}  // namespace spl

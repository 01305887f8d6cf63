/*
 * Measures how close two pictures of equal size are. Psnr sums squared byte differences over the
 * interleaved RGB channels. Ssim turns each picture into luma, blurs the luma, its squares and the
 * cross product with the same separable window, and averages the per-pixel SSIM map. Both read the
 * second picture by the first one's size, so the pictures must match in size.
 */
#include "output/picture_metrics.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace kest::tool {
namespace {

// One value per pixel from the interleaved bytes, so rgb must hold at least 3 × width × height
// bytes.
std::vector<double> Luma(const RgbImage& image) {
    std::vector<double> y(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = 0.299 * image.rgb[3 * i] + 0.587 * image.rgb[3 * i + 1] + 0.114 * image.rgb[3 * i + 2];
    return y;
}

// The plane blurred by the window, rows then columns, the window cut at the
// edges and renormalised.
std::vector<double> Blur(const std::vector<double>& plane, int32_t width, int32_t height) {
    constexpr int32_t kRadius = 5;
    double weights[2 * kRadius + 1];
    // These are unnormalised Gaussian weights with sigma 1.5: 1 at the centre and exp(-25/4.5) ≈
    // 0.0039 at k = ±5. Each output divides by the weights it actually used, so at x = 0 only k =
    // 0..5 count and the result is still a weighted mean.
    for (int32_t k = -kRadius; k <= kRadius; ++k) weights[k + kRadius] = std::exp(-k * k / (2 * 1.5 * 1.5));
    auto pass = [&](const std::vector<double>& in, bool across) {
        std::vector<double> out(in.size());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                double sum = 0, total = 0;
                for (int32_t k = -kRadius; k <= kRadius; ++k) {
                    const int32_t sx = across ? x + k : x, sy = across ? y : y + k;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                    sum += weights[k + kRadius] * in[static_cast<std::size_t>(sy) * width + sx];
                    total += weights[k + kRadius];
                }
                out[static_cast<std::size_t>(y) * width + x] = sum / total;
            }
        return out;
    };
    return pass(pass(plane, true), false);
}

}  // namespace

double Psnr(const RgbImage& a, const RgbImage& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        squares += d * d;
    }
    // Identical pictures give infinity rather than a division by zero.
    if (squares == 0) return std::numeric_limits<double>::infinity();
    // Mean squared error over every byte. With every byte off by one, squares equals the byte
    // count, so the result is 10·log10(65025) ≈ 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.rgb.size()) / squares);
}

double Ssim(const RgbImage& a, const RgbImage& b) {
    const std::vector<double> x = Luma(a), y = Luma(b);
    std::vector<double> xx(x.size()), yy(x.size()), xy(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) xx[i] = x[i] * x[i], yy[i] = y[i] * y[i], xy[i] = x[i] * y[i];
    const std::vector<double> mx = Blur(x, a.width, a.height), my = Blur(y, a.width, a.height);
    const std::vector<double> sxx = Blur(xx, a.width, a.height), syy = Blur(yy, a.width, a.height),
                              sxy = Blur(xy, a.width, a.height);
    // The constants come to 6.5025 and 58.5225. They keep the ratio finite in flat, dark areas
    // where the means and variances are near zero.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i], cov = sxy[i] - mx[i] * my[i];
        sum += (2 * mx[i] * my[i] + c1) * (2 * cov + c2) / ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
    }
    // An empty picture counts as identical.
    return x.empty() ? 1 : sum / static_cast<double>(x.size());
}

}  // namespace kest::tool

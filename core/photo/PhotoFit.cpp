/*
 * Scales a photo's natural size, in twips, by one factor into the 3000-twip box and centres the
 * result in its frame, keeping both the double and the single-precision sizes.
 */
#include "core/photo/PhotoFit.h"

namespace mb {

PhotoFit fitPhoto(double naturalWidth, double naturalHeight, double frameWidth, double frameHeight)
{
    PhotoFit fit;
    fit.naturalWidth = naturalWidth;
    fit.naturalHeight = naturalHeight;
    double tw = kPhotoBoxTwips;
    double th = kPhotoBoxTwips;

    // Wider than the box: for 6000×4000, r = 2 gives 3000×2000; for 4000×8000, r = 8000/3000 gives
    // 1500×3000.
    if (naturalWidth > kPhotoBoxTwips) {
        if (naturalWidth > naturalHeight) {
            const double r = naturalWidth / tw;
            th = naturalHeight / r;
        } else {
            const double r = naturalHeight / th;
            tw = naturalWidth / r;
        }
    } else if (naturalWidth > 0) {
        // At most box width: 1500×2000 gives r = 2, so 3000×4000, taller than the box.
        const double r = tw / naturalWidth;
        th = r * naturalHeight;
    } else {
        // No photo: nothing to scale by, and nothing to show.
        th = 0;
    }

    fit.targetWidth = tw;
    fit.targetHeight = th;
    fit.width = static_cast<float>(tw);
    fit.height = static_cast<float>(th);
    // Centring uses the rounded float size; the offset is negative when the frame is smaller than
    // the image.
    fit.left = static_cast<float>((frameWidth - static_cast<double>(fit.width)) / 2);
    fit.top = static_cast<float>((frameHeight - static_cast<double>(fit.height)) / 2);
    return fit;
}

} // namespace mb

#pragma once

namespace mb {

// Every photo is brought into a square box of this many twips before it is centred in its frame.
inline constexpr double kPhotoBoxTwips = 3000.0;

// The four measurements a window keeps about its photo, and where the displayed image goes. All in twips.
struct PhotoFit {
    double naturalWidth = 0;  // W
    double naturalHeight = 0; // H
    double targetWidth = 0;   // TW
    double targetHeight = 0;  // TH
    // The displayed image, relative to the inside of the frame; single precision like the image control's own.
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// Scales the natural size by one factor so that the photo is 3000 twips wide, or 3000 high when it is wider than
// 3000 and not wider than high, and centres it in the frame (outer size). A photo wider than tall and wider than
// the box is shrunk to 3000 wide. With no photo (natural width 0) the image is 3000 wide and 0 high.
PhotoFit fitPhoto(double naturalWidth, double naturalHeight, double frameWidth, double frameHeight);

} // namespace mb

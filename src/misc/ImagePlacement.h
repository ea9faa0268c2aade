#pragma once

// Where the picture control draws its picture: centred both ways (each half
// truncated before the subtraction); a picture wider or taller than the
// control starts 3 pixels from that edge instead and is cut at the other.
struct ImageOrigin
{
    int x;
    int y;
};
ImageOrigin PlaceImage(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight);

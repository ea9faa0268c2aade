#include "misc/ImagePlacement.h"

ImageOrigin PlaceImage(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight)
{
    ImageOrigin origin{clientWidth / 2 - pictureWidth / 2, clientHeight / 2 - pictureHeight / 2};
    if (origin.x < 0)
        origin.x = 3;
    if (origin.y < 0)
        origin.y = 3;
    return origin;
}

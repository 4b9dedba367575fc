#pragma once
#include <cstddef>
#include <vector>

#include "backend/Backend.h"
#include "graphics/Color.h"

// Puts a frame together from its parts (TBackend::PresentLayers) in a backend's own memory:
// Background in every pixel of the Width x Height frame, then each layer's pixels over it in
// order. Target holds 32-bit pixels, Stride bytes a row; the layers lie inside the frame and
// their sources inside their bitmaps.
void ComposeLayers(unsigned char* Target, std::size_t Stride, int Width, int Height,
                   TPixel Background, const std::vector<TFrameLayer>& Layers);

// Whether every layer lies inside a Width x Height frame and shows pixels of its bitmap only.
bool LayersFit(int Width, int Height, const std::vector<TFrameLayer>& Layers);

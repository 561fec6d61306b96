#pragma once
#include <QImage>
#include <vector>

// Lays pictures over a target with SourceOver, in horizontal strips on
// worker threads; with a base of the target's size each strip is first a
// copy of it. A picture smaller than the target covers its own rows and
// columns only.
void LayInStrips(QImage& target, const QImage* base, const std::vector<const QImage*>& pictures);

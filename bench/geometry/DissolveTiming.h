#pragma once
// Timing of dissolves per input vertex, shared by the geometry and model
// benchmarks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "geometry/GeoShape.h"

// The stored points of the list's shapes (each ring's first point is also
// its last).
inline std::int64_t Vertices(const TGeoShapeList& list)
{
  std::int64_t n = 0;
  for (const TGeoShape* s : list)
    for (int p = 0; p < s->Count(); ++p)
      n += s->Part(p).PointCount();
  return n;
}

// Runs prepare and then work once per iteration, timing only work, and
// reports the input's vertices and the nanoseconds per vertex.
template <class TPrepare, class TWork>
void TimePerVertex(benchmark::State& state, std::int64_t vertices, TPrepare prepare, TWork work)
{
  double seconds = 0;
  for (auto _ : state) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    seconds += s;
  }
  state.counters["vertices"] = double(vertices);
  state.counters["ns_per_vertex"] = seconds * 1e9 / double(std::max<std::int64_t>(1, state.iterations())) /
                                     double(std::max<std::int64_t>(1, vertices));
}

// The list dissolved into one outline per iteration (the last outline is
// freed outside the timing).
inline void TimeDissolve(benchmark::State& state, const TGeoShapeList& list)
{
  std::unique_ptr<TGeoShape> outline;
  TimePerVertex(
      state, Vertices(list), [&] { outline.reset(); }, [&] { outline = TGeoShape::Merge(list); });
  state.counters["shapes"] = list.Count();
  state.counters["outline_parts"] = outline ? outline->Count() : 0;
}

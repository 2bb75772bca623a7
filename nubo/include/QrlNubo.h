// The point cloud library's public interface: the only header QrlNubo and its callers share.
#pragma once

#define QRLNUBO_EXPORT extern "C" __attribute__((visibility("default")))

#pragma once

#include <QImage>

#include <string>

namespace quorvello::testing {

// Keeps what a test rendered as build/artifacts/<name>.png for people to look at; `name` may hold folders.
// True when the file was written.
bool keepArtifact(const QImage& image, const std::string& name);

} // namespace quorvello::testing

#pragma once
#include <cstddef>
#include <span>
#include <string_view>

// The files of the page, built into the program from src/web/assets/ by
// scripts/write-web-assets.cmake (no CDN: a site has no internet).
struct WebAsset {
    const char* path;         // the URL path it is served at: "/app.js"
    const char* contentType;  // "text/javascript; charset=utf-8"
    const unsigned char* data;
    std::size_t size;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

std::span<const WebAsset> webAssets();

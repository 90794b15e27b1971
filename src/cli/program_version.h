#pragma once

// The version of this build: the project version ("0.9.0"), followed by
// " (git <description>)" when it was built from a git checkout.
const char* programVersion();

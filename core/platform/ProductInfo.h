#pragma once

/** The product's version, from the project's one definition (CMakeLists.txt's
    project VERSION): written into states, presets and the error log's header,
    and compared when an older preset is upgraded. */
namespace ProductInfo
{
    constexpr const char* version = ZV3_VERSION;
}

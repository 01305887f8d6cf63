/*
 * Maps the reduce mode to the reference converters, case for case with SelectPictureConverter, so
 * each mode's two forms can be compared.
 */
#include "picture/converter_reference.h"
#include "kest/settings.h"

namespace kest {

PictureConverter SelectReferenceConverter(uint16_t reduceMode) {
    switch (static_cast<ReduceMode>(reduceMode)) {
        case ReduceMode::Dither2x2: return ConvertDither2x2Reference;
        case ReduceMode::Dither4x4: return ConvertDither4x4Reference;
        case ReduceMode::TemporalDither2x2: return ConvertTemporalDither2x2Reference;
        case ReduceMode::TemporalErrorDiffusion: return ConvertTemporalErrorDiffusionReference;
        case ReduceMode::PlanarErrorDiffusion: return ConvertPlanarErrorDiffusionReference;
        case ReduceMode::BitTruncate: break;
    }
    // An unknown mode falls back to bit truncation here as well, so both selectors pick the same
    // mode for any input.
    return ConvertBitTruncateReference;
}

}  // namespace kest

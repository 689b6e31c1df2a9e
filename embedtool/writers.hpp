// One object writer for each format: each plans the relocatable object
// that defines an asset's array and its size, for the target the probe
// showed. false when the buffers cannot hold the object's tables (a name
// too long), which the caller has refused before.
#pragma once

#include "target.hpp"

[[nodiscard]] bool PlanElfObject(const Target& target, const AssetSpec& asset, ObjectPlan& plan);
[[nodiscard]] bool PlanCoffObject(const Target& target, const AssetSpec& asset, ObjectPlan& plan);
[[nodiscard]] bool PlanMachOObject(const Target& target, const AssetSpec& asset, ObjectPlan& plan);

// The writer of the target's format.
[[nodiscard]] bool PlanObject(const Target& target, const AssetSpec& asset, ObjectPlan& plan);

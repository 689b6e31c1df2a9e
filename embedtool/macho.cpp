#include "writers.hpp"

bool PlanMachOObject(const Target&, const AssetSpec&, ObjectPlan&)
{
    return false;
}

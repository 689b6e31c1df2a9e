#include "writers.hpp"

bool PlanObject(const Target& target, const AssetSpec& asset, ObjectPlan& plan)
{
    switch (target.format) {
    case ObjectFormat::elf:
        return PlanElfObject(target, asset, plan);
    case ObjectFormat::coff:
        return PlanCoffObject(target, asset, plan);
    case ObjectFormat::macho:
        return PlanMachOObject(target, asset, plan);
    }
    return false;
}

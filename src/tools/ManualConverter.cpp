#include "tools/ManualConverter.h"

#include "affiliate/AffiliateConverter.h"
#include "affiliate/LinkResolver.h"

ManualConverter::ManualConverter(Deps deps) : m_deps(std::move(deps)) {}

ManualConverter::Result ManualConverter::convert(std::string_view dealText, std::string_view pictures,
                                                 bool withPoster, Waiter& waiter)
{
    const Deps& d = m_deps;
    const LinkResolver links(d.services, d.paths, d.log, waiter);
    AffiliateConverter converter(
        {d.services, d.paths, d.settings, d.api, d.alliance, d.composer, d.log, waiter, d.random});
    const std::unique_ptr<PictureService> pictureService = d.pictures(waiter);
    PoolEntryPreparer preparer({d.services, d.paths, d.settings, d.pool, links, converter, *pictureService,
                                d.promotion, d.log, waiter, d.random});
    Result result;
    result.conversion = preparer.prepareManual(dealText, pictures);
    if (withPoster && result.conversion.status == PoolEntryPreparer::kConverted) {
        result.poster = pictureService->makePoster(result.conversion.product);
    }
    return result;
}

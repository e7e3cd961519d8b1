/*
 * Assembles a fresh conversion chain for each request, runs it once and copies its result into the
 * engine's own answer type.
 */
#include "engine/ConvertingEntryPreparer.h"

#include "affiliate/AffiliateConverter.h"
#include "affiliate/LinkResolver.h"
#include "affiliate/PoolEntryPreparer.h"

// Apart from the picture maker, Deps holds references, so those objects must outlive the preparer.
ConvertingEntryPreparer::ConvertingEntryPreparer(Deps deps) : m_deps(deps) {}

PreparedEntry ConvertingEntryPreparer::prepare(const PrepareRequest& request, Waiter& waiter)
{
    const Deps& d = m_deps;
    const LinkResolver links(d.services, d.paths, d.log, waiter);
    AffiliateConverter converter(
        {d.services, d.paths, d.settings, d.api, d.alliance, d.composer, d.log, waiter, d.random});
    // The maker must return a service, since it is dereferenced just below without a test.
    const std::unique_ptr<PictureService> pictures = d.pictures(waiter);
    PoolEntryPreparer preparer({d.services, d.paths, d.settings, d.pool, links, converter, *pictures,
                                d.promotion, d.log, waiter, d.random});
    // The affiliate module takes the channel as its label text, not as a GroupKind.
    EntryPreparation done = preparer.prepare({request.entry, request.position},
                                             GroupKinds::info(request.channel).label, request.pid);
    PreparedEntry out;
    out.ready = done.ready;
    out.status = std::move(done.status);
    out.pictureMarkup = std::move(done.pictureMarkup);
    out.text = std::move(done.text);
    out.activitySuffix = std::move(done.activitySuffix);
    out.product = std::move(done.product);
    return out;
}

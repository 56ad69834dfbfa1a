import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { resultsLine, type Guide, type Topic } from "./guide";
import { GuideBlock, GuideNavigate } from "./GuideText";
import { openGuide, type GuideTarget } from "./navigation";
import { GUIDE } from "./topics";

/** How long a heading the user was sent to stays lit. */
export const FLASH_MS = 1_600;

export interface GuidePageProps {
  target: GuideTarget | null;
  /** A button back to where the user came from. */
  back?: { label: string; onBack: () => void };
  /** For tests: another guide, another way through it. */
  guide?: Guide;
  navigate?: (id: string) => void;
}

/** To the top of whatever scrolls the guide, so the tabs above it show too. */
function scrollToTop(start: HTMLElement | null) {
  for (let el = start?.parentElement ?? null; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && el.scrollHeight > el.clientHeight) {
      el.scrollTop = 0;
      return;
    }
  }
  start?.scrollIntoView({ block: "start" });
}

/**
 * The Guide tab: the topics and a search on the left, the topic or the
 * search results on the right. Each new target shows its topic and brings
 * its heading to the top with a short flash.
 */
export function GuidePage({ target, back, guide = GUIDE, navigate = openGuide }: GuidePageProps) {
  const first = guide.topics[0];
  const [topicId, setTopicId] = useState(() => (target && guide.find(target.id)?.topic.id) || first?.id || "");
  const [query, setQuery] = useState("");
  const [flash, setFlash] = useState<GuideTarget | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const scrollTo = useRef<GuideTarget | null>(null);

  // Each new target (a new count, even for the same section) shows its
  // topic; one that names no section shows the first topic.
  useLayoutEffect(() => {
    if (!target) return;
    const found = guide.find(target.id);
    setQuery("");
    setTopicId(found?.topic.id ?? first?.id ?? "");
    scrollTo.current = found ? target : null;
  }, [target?.n]);

  useLayoutEffect(() => {
    const wanted = scrollTo.current;
    if (!wanted) return;
    const found = guide.find(wanted.id);
    if (!found || found.topic.id !== topicId || query !== "") return;
    scrollTo.current = null;
    if (found.section.level === 1) scrollToTop(root.current);
    else document.getElementById(`guide-${wanted.id}`)?.scrollIntoView({ block: "start" });
    setFlash(wanted);
  });

  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);

  // The results start at the top, wherever the topic was scrolled to.
  const searching = query.trim() !== "";
  useEffect(() => {
    if (searching) scrollToTop(root.current);
  }, [searching]);

  const topic: Topic | undefined = guide.topics.find((t) => t.id === topicId) ?? first;
  const hits = useMemo(() => (searching ? guide.search(query) : []), [guide, query, searching]);
  if (!topic) return null;
  const index = guide.topics.indexOf(topic);
  const previous = guide.topics[index - 1];
  const next = guide.topics[index + 1];

  return (
    <GuideNavigate.Provider value={navigate}>
      <div class="guide" ref={root}>
        <nav class="guide-side" aria-label="Guide topics">
          <input
            type="search"
            class="guide-search"
            placeholder="Search the guide"
            aria-label="Search the guide"
            value={query}
            onInput={(e) => setQuery((e.currentTarget as HTMLInputElement).value)}
          />
          <ol class="guide-topics">
            {guide.topics.map((t) => {
              const current = !searching && t === topic;
              return (
                <li key={t.id}>
                  <button type="button" class="guide-topic" aria-current={current ? "page" : undefined} onClick={() => navigate(t.id)}>
                    {t.title}
                  </button>
                  {current && (
                    <ul class="guide-sections">
                      {t.sections
                        .filter((s) => s.level === 2)
                        .map((s) => (
                          <li key={s.id}>
                            <button type="button" class="guide-section" onClick={() => navigate(s.id)}>
                              {s.title}
                            </button>
                          </li>
                        ))}
                    </ul>
                  )}
                </li>
              );
            })}
          </ol>
        </nav>
        <article class="guide-main">
          {back && (
            <button type="button" class="guide-back" onClick={back.onBack}>
              {`\u2190 ${back.label}`}
            </button>
          )}
          {searching ? (
            <section class="guide-results" aria-label="Search results">
              <h1>Search</h1>
              <p class="muted" role="status">
                {resultsLine(query.trim(), hits.length)}
              </p>
              {hits.map((hit) => (
                <button key={hit.section.id} type="button" class="guide-hit" onClick={() => navigate(hit.section.id)}>
                  <span class="muted">{hit.topic.title}</span>
                  <strong>{hit.section.title}</strong>
                  <span>{hit.snippet}</span>
                </button>
              ))}
            </section>
          ) : (
            <>
              <div class="guide-topic-body">
                {topic.blocks.map((block, i) => (
                  <GuideBlock
                    key={`${topic.id}-${i}`}
                    block={block}
                    flash={flash !== null && block.kind === "heading" && block.id === flash.id}
                  />
                ))}
              </div>
              <footer class="guide-footer">
                {previous && (
                  <button type="button" onClick={() => navigate(previous.id)}>
                    {`\u2190 ${previous.title}`}
                  </button>
                )}
                {next && (
                  <button type="button" class="guide-next" onClick={() => navigate(next.id)}>
                    {`${next.title} \u2192`}
                  </button>
                )}
              </footer>
            </>
          )}
        </article>
      </div>
    </GuideNavigate.Provider>
  );
}

// The notice of results that come only from scans that looked for part of everything: what the
// last scan looked for, the agent homes and areas no scan has read, why there is no score or
// all-clear, and a scan of everything.
import { ScanSearch } from "lucide-react";
import { sanitizeText } from "../charts/text";
import { Button, Callout } from "../components";
import { categoryLabel } from "../i18n/format";
import { useLang, useTranslate } from "../i18n/hooks";
import { translate, type Lang } from "../i18n/translate";
import type { ScanNarrowing } from "../store/store";
import { looksForLess, type UnreadHome } from "./findings";
import { areaTexts } from "./scanSetup/AreaTable";

/** "The last scan looked only for: …", in the language. */
export function narrowingSentence(lang: Lang, n: ScanNarrowing): string {
  const what = [
    ...(n.privacy ? [translate(lang, "scan.narrowed.personalData")] : []),
    ...n.categories.map((id) => sanitizeText(categoryLabel(lang, id))),
  ].join(", ");
  const project = n.project === null ? null : sanitizeText(n.project);
  if (project === null) return translate(lang, "scan.narrowed.lookedFor", { what });
  if (what === "") return translate(lang, "scan.narrowed.lookedIn", { project });
  return translate(lang, "scan.narrowed.lookedForIn", { what, project });
}

/** "No scan has read these yet: …", naming each home, or its areas when not all are unread. */
export function unreadSentence(lang: Lang, unread: readonly UnreadHome[]): string {
  const what = unread
    .map(({ agent, areas, whole }) => {
      const name = translate(lang, `agent.${agent}`);
      if (whole) return translate(lang, "scan.narrowed.wholeHome", { agent: name });
      const labels = areas.map((a) => sanitizeText(areaTexts(lang, a).label)).join(", ");
      return translate(lang, "scan.narrowed.someAreas", { agent: name, areas: labels });
    })
    .join("; ");
  return translate(lang, "scan.narrowed.unread", { what });
}

export interface NarrowedNoticeProps {
  /** With `unread`, the homes and areas no scan has read. */
  narrowing: ScanNarrowing & { unread?: readonly UnreadHome[] };
  /** A scan is running: the button waits. */
  busy: boolean;
  onScanAll: () => void;
  className?: string;
}

export function NarrowedNotice({ narrowing, busy, onScanAll, className }: NarrowedNoticeProps) {
  const t = useTranslate();
  const lang = useLang();
  const leftOut = looksForLess(narrowing);
  const unread = narrowing.unread ?? [];
  return (
    <Callout tone="warn" className={className}>
      {leftOut && <p>{narrowingSentence(lang, narrowing)}</p>}
      {unread.length > 0 && <p>{unreadSentence(lang, unread)}</p>}
      <p className="mt-1">{t(leftOut ? "scan.narrowed.hint" : "scan.narrowed.unreadHint")}</p>
      <Button
        className="mt-2"
        size="sm"
        icon={ScanSearch}
        loading={busy}
        disabled={busy}
        onClick={onScanAll}
      >
        {t("scan.narrowed.action")}
      </Button>
    </Callout>
  );
}

// The notice of results that come only from scans that looked for part of everything: what the
// last scan looked for, why there is no score or all-clear, and a scan of everything.
import { ScanSearch } from "lucide-react";
import { sanitizeText } from "../charts/text";
import { Button, Callout } from "../components";
import { categoryLabel } from "../i18n/format";
import { useLang, useTranslate } from "../i18n/hooks";
import { translate, type Lang } from "../i18n/translate";
import type { ScanNarrowing } from "../store/store";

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

export interface NarrowedNoticeProps {
  narrowing: ScanNarrowing;
  /** A scan is running: the button waits. */
  busy: boolean;
  onScanAll: () => void;
  className?: string;
}

export function NarrowedNotice({ narrowing, busy, onScanAll, className }: NarrowedNoticeProps) {
  const t = useTranslate();
  const lang = useLang();
  return (
    <Callout tone="warn" className={className}>
      <p>{narrowingSentence(lang, narrowing)}</p>
      <p className="mt-1">{t("scan.narrowed.hint")}</p>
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

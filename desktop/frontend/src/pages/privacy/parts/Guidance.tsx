// General guidance on handling personal data, and how detection works.
import { Check, Scale } from "lucide-react";
import { Card } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";

const ITEMS = ["minimise", "assess", "special", "retention", "breach", "processor"] as const;
const METHODS = ["patterns", "checksum", "masked", "local"] as const;

export function GuidanceCard() {
  const t = useTranslate();
  return (
    <Card title={t("privacy.guidance.title")} subtitle={t("privacy.guidance.subtitle")}>
      <ol className="flex flex-col gap-3">
        {ITEMS.map((item, i) => (
          <li key={item} className="flex gap-3">
            <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-accent-soft text-xs font-semibold text-accent">
              {i + 1}
            </span>
            <div>
              <p className="text-sm font-semibold text-fg">{t(`privacy.guidance.${item}.title`)}</p>
              <p className="mt-0.5 text-xs leading-relaxed text-fg-muted">
                {t(`privacy.guidance.${item}.body`)}
              </p>
            </div>
          </li>
        ))}
      </ol>
      <p className="mt-4 flex gap-2 border-t border-line pt-3 text-xs text-fg-subtle">
        <Scale size={14} aria-hidden="true" className="shrink-0" />
        {t("privacy.guidance.disclaimer")}
      </p>
    </Card>
  );
}

export function MethodCard() {
  const t = useTranslate();
  return (
    <Card title={t("privacy.method.title")}>
      <ul className="flex flex-col gap-2">
        {METHODS.map((m) => (
          <li key={m} className="flex gap-2 text-sm text-fg-muted">
            <Check size={15} aria-hidden="true" className="mt-0.5 shrink-0 text-accent" />
            {t(`privacy.method.${m}`)}
          </li>
        ))}
      </ul>
    </Card>
  );
}

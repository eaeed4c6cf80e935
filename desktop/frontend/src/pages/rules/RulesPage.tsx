// The Rules page: the rule catalogue, the custom rule file's editor and the exceptions, one at a
// time under a segmented control. The rule catalogue reply is loaded on opening and after a save.
import { BookOpen } from "lucide-react";
import { useState } from "react";
import { Callout, PageHeader, SegmentedControl, Skeleton } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { backend } from "../../ipc/client";
import { Catalog } from "./parts/Catalog";
import { CustomRules } from "./parts/CustomRules";
import { Exceptions } from "./parts/Exceptions";
import { useReply } from "../../shared/useReply";

type Section = "catalog" | "custom" | "exceptions";

export default function RulesPage() {
  const t = useTranslate();
  const [section, setSection] = useState<Section>("catalog");
  const { reply, error: loadError, reload } = useReply(backend.listRules);

  const waiting = reply === null && loadError === null && (
    <div className="space-y-4" aria-busy="true">
      <Skeleton className="h-28 w-full" />
      <Skeleton className="h-80 w-full" />
    </div>
  );

  return (
    <div>
      <PageHeader
        icon={BookOpen}
        title={t("rules.title")}
        subtitle={
          reply ? t("rules.subtitle", { n: reply.rules.length, version: reply.version }) : undefined
        }
        actions={
          <SegmentedControl<Section>
            label={t("rules.tabs.label")}
            value={section}
            onChange={setSection}
            options={[
              { value: "catalog", label: t("rules.tabs.catalog") },
              { value: "custom", label: t("rules.tabs.custom") },
              { value: "exceptions", label: t("rules.tabs.exceptions") },
            ]}
          />
        }
      />
      <div className="space-y-4">
        {loadError !== null && (
          <Callout tone="danger">{t("rules.loadFailed", { error: loadError })}</Callout>
        )}
        {reply?.error != null && (
          <Callout tone="warn">
            <span className="whitespace-pre-wrap">
              {t("rules.ruleSetError", { error: reply.error })}
            </span>
          </Callout>
        )}
        {section === "catalog" && (reply ? <Catalog rules={reply.rules} /> : waiting)}
        {/* The editor stays mounted while other sections show, so unsaved edits survive. */}
        {reply ? (
          <div hidden={section !== "custom"}>
            <CustomRules savedText={reply.customText} path={reply.customPath} onSaved={reload} />
          </div>
        ) : (
          section === "custom" && waiting
        )}
        {section === "exceptions" && <Exceptions />}
      </div>
    </div>
  );
}

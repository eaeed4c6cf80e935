// Reports: exports the current findings as a report file and writes redacted copies of transcripts.
import { FileChartColumn } from "lucide-react";
import { PageHeader } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { ExportSection } from "./parts/ExportSection";
import { RedactionCard } from "./parts/RedactionCard";
import { ScopeCard } from "./parts/ScopeCard";

export default function ReportsPage() {
  const t = useTranslate();
  return (
    <div className="flex flex-col gap-6">
      <PageHeader
        icon={FileChartColumn}
        title={t("reports.title")}
        subtitle={t("reports.subtitle")}
      />
      <ScopeCard />
      <ExportSection />
      <RedactionCard />
    </div>
  );
}

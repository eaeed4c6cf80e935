// Findings for the Exposure map tests.
export { finding, type FindingSpec } from "../../test/findings";
